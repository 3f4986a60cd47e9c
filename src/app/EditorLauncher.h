#pragma once

#include "app/ShellPorts.h"
#include "core/Action.h"
#include "editors/EditorFrame.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace kestrove {

class EditorWindow;

// Every open editor window, kept until it closes. Several can be open at once, also for the
// same file.
class EditorWindows final : public QObject {
    Q_OBJECT

public:
    // Raises and activates a window that has just been shown; by default through the window
    // manager, so that focus-stealing prevention can't leave it behind other windows.
    using BringToFront = std::function<void(QWidget& window)>;
    explicit EditorWindows(BringToFront bringToFront = {}, QObject* parent = nullptr);
    ~EditorWindows() override;

    // Makes a window with the title, builds its editor with the window's `close` and the given
    // `done`, shows it centred on the screen that holds `pointer` and brings it to the front.
    EditorWindow* open(const QString& title, const std::function<QWidget*(const EditorHooks&)>& build,
                       std::function<void(EditorWork)> done, QPoint pointer);

    const QList<EditorWindow*>& windows() const { return open_; }

Q_SIGNALS:
    void opened(EditorWindow* window);
    // A window closed and has been let go.
    void released();

private:
    BringToFront bringToFront_;
    QList<EditorWindow*> open_;
};

// Why an editor refuses the files before anything is loaded: one file only, or a collage of
// fewer than two. None when the files may go on.
std::optional<QString> editorRefusal(const Action& action, int fileCount);
// The window title of an editor whose title doesn't depend on what is loaded: the fixed
// title of the tool, else the file's name.
QString editorTitle(const Action& action, const QString& firstFile);

// Opens the editor of an editor action for the files: checks them, loads what the editor
// needs, and shows its window; a problem is reported on the card and nothing opens. The media
// editors read their files on a worker and open (or show the card) once that is done. Returns
// false, having done nothing, for an action that doesn't run as an editor.
bool openEditor(EditorWindows& windows, CardPort& card, QPoint pointer, const Action& action, const QStringList& files,
                const std::function<void(EditorWork)>& done);

} // namespace kestrove
