#include "app/DesktopServices.h"

#include "core/Modifiers.h"
#include "platform/dbus/Reveal.h"
#include "platform/files/FileSystem.h"
#include "platform/sound/Sounds.h"
#include "platform/x11/DisplayPower.h"
#include "platform/x11/Ewmh.h"
#include "platform/x11/X11Windows.h"
#include "tools/JobRunner.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace kestrove {

namespace {

// The app has no window of its own in front when a chooser opens from the dial or the menu, and
// a window manager that prevents focus stealing would leave the chooser behind the front window:
// the app asks for it by name, as a pager would.
void bringToFront(QDialog& dialog)
{
    // Modal from the start: exec() won't make a dialog that is already shown modal.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (platform::onX11()) platform::activateWindow(quint32(dialog.winId()));
}

class QtDesktop final : public DesktopPort {
public:
    QPoint pointer() const override { return QCursor::pos(); }
    // On X11 Qt asks the server, so this is the keyboard's state whichever window has focus.
    quint64 heldModifiers() const override { return modifierFlags(QGuiApplication::queryKeyboardModifiers()); }
    void copyText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
    void revealFiles(const QStringList& paths, std::function<void(bool)> done) override
    {
        platform::revealInFileManager(paths, std::move(done));
    }
    void openFolder(const QString& path, std::function<void(bool)> done) override
    {
        platform::openFolderInFileManager(path, std::move(done));
    }
    void playDoneSound() override { platform::systemSounds().play(platform::Sound::done, 1.0); }

    // Left to themselves the choosers would start in the process's working folder, which is
    // wherever the app happened to be started from.
    std::optional<QString> chooseFolder(const QString& prompt, const QString& startIn) override
    {
        QFileDialog dialog;
        dialog.setDirectory(startIn.isEmpty() ? QDir::homePath() : startIn);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, prompt);
        dialog.setWindowTitle(prompt);
        bringToFront(dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().first();
    }

    QStringList chooseFiles() override
    {
        QFileDialog dialog;
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setDirectory(QDir::homePath());
        bringToFront(dialog);
        if (dialog.exec() != QDialog::Accepted) return {};
        return dialog.selectedFiles();
    }
    QString downloadsFolder() const override { return platform::downloadsFolder(); }
    bool sleepDisplay() override { return platform::turnDisplaysOff(); }
};

class QtShellThreads final : public ShellThreads {
public:
    explicit QtShellThreads(QObject* context) : context_(context) {}

    void background(Work work) override
    {
        QPointer<QObject> context = context_;
        jobThreads().start([work = std::move(work), context]() mutable {
            const MainPoster post = [context](std::function<void()> f) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [context, f = std::move(f)] {
                        if (context && f) f();
                    },
                    Qt::QueuedConnection);
            };
            post(work(post));
        });
    }

    void after(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        QTimer::singleShot(delay, context_, std::move(work));
    }

private:
    QPointer<QObject> context_;
};

} // namespace

quint64 modifierFlags(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= modifier::shift;
    if (modifiers & Qt::ControlModifier) flags |= modifier::control;
    if (modifiers & Qt::AltModifier) flags |= modifier::option;
    if (modifiers & Qt::MetaModifier) flags |= modifier::command;
    return flags;
}

std::unique_ptr<DesktopPort> makeDesktopServices()
{
    return std::make_unique<QtDesktop>();
}

std::unique_ptr<ShellThreads> makeShellThreads(QObject* context)
{
    return std::make_unique<QtShellThreads>(context);
}

} // namespace kestrove
