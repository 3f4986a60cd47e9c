#pragma once

// A window as the screen of a real X server shows it, the window manager's frame included, saved
// in the build folder's screenshots/ for a person to look at.

#include "support/TextFit.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kestrove::testing {

inline QString shotFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
}

// Saves "<name>.png" and fails when a text of the window is cut or too faint to read.
inline void shootWindow(QWidget& window, const QString& name)
{
    QTest::qWait(150); // the window manager's frame and the last paint
    const QRect frame = window.frameGeometry();
    const QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    ASSERT_TRUE(shot.save(QDir(shotFolder()).filePath(name + QStringLiteral(".png"))));
    expectReadable(window, name.toStdString());
}

} // namespace kestrove::testing
