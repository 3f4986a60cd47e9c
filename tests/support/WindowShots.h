#pragma once

// What the window tests share: hooks that keep what a window hands the shell, and a picture of
// the window in the build folder's screenshots/, named for the interface language.

#include "core/Texts.h"
#include "editors/EditorFrame.h"
#include "support/TextFit.h"

#include <QDir>
#include <QTest>
#include <QWidget>

#include <optional>

namespace kestrove::testing {

// What a window hands the shell, kept for the test to run as the shell would.
struct RecordedShell {
    std::optional<EditorWork> work;
    int closed = 0;
    EditorHooks hooks()
    {
        return {[this] { ++closed; }, [this](EditorWork w) { work = std::move(w); }};
    }
};

// Saves "<name>-en.png" or "<name>-tr.png", and fails when a text of the window is cut or too
// faint to read. Rows added while the window shows appear on the next turn of the event loop,
// so it lets one pass first.
inline void pictureOf(QWidget& view, const QString& name)
{
    QTest::qWait(50);
    view.adjustSize();
    QTest::qWait(20);
    const QString folder = QStringLiteral(KESTROVE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    view.grab().save(folder + u'/' + name + (turkishUI() ? QStringLiteral("-tr.png") : QStringLiteral("-en.png")));
    expectReadable(view, name.toStdString());
}

} // namespace kestrove::testing
