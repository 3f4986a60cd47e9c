#include "app/EditorLauncher.h"

#include "app/JobCompletion.h"
#include "core/Texts.h"
#include "editors/AnnotateView.h"
#include "editors/AppRemover.h"
#include "editors/BackdropView.h"
#include "editors/CollageView.h"
#include "editors/CropView.h"
#include "editors/EditorWindow.h"
#include "editors/FitView.h"
#include "editors/InfoView.h"
#include "editors/MomentsView.h"
#include "editors/OrganizeView.h"
#include "editors/Organizer.h"
#include "editors/PagesView.h"
#include "editors/PasswordView.h"
#include "editors/RenameView.h"
#include "editors/ResizeView.h"
#include "editors/SplitView.h"
#include "editors/TrimView.h"
#include "editors/UninstallView.h"
#include "platform/files/FileSystem.h"
#include "platform/media/MediaProbe.h"
#include "platform/x11/Ewmh.h"
#include "platform/x11/X11Windows.h"
#include "privacy/SafeView.h"
#include "privacy/SignView.h"
#include "privacy/Signature.h"
#include "tools/Moments.h"
#include "tools/Pdfs.h"
#include "tools/Pictures.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPdfDocument>
#include <QTimer>
#include <QtConcurrent>

namespace kestrove {

namespace {

using K = Action::Kind;

// The crop and annotate canvases are at most 760 points across; this is about enough for a
// display of twice the density, and a JPEG decoder reaches it by shrinking a 24-megapixel photo
// four times while it decodes, so the full picture is never held.
constexpr int kCanvasPreviewSide = 1500;
constexpr int kBackdropPreviewSide = 900;
constexpr int kCollagePreviewSide = 600;
// Media this short or shorter can't be edited.
constexpr double kShortestMedia = 0.2;

void bringToFrontNatively(QWidget& window)
{
    window.raise();
    window.activateWindow();
    if (platform::onX11()) platform::activateWindow(quint32(window.winId()));
}

[[noreturn]] void cannotRead() { throw ToolError(localize("This file can't be read")); }

// The first frame of a video, for the video crop.
QImage videoFrame(const QString& file)
{
    const auto info = platform::probeMedia(file);
    if (!info || !(info->duration > kShortestMedia) || !info->video) cannotRead();
    try {
        const QImage frame = frameImage(file, 0);
        if (frame.isNull()) cannotRead();
        return frame;
    } catch (const std::exception&) {
        cannotRead();
    }
}

// The length of a media file and whether it has moving pictures, for the media editors.
struct MediaFacts {
    double duration = 0;
    bool isVideo = false;
};

MediaFacts mediaFacts(const QString& file)
{
    const auto info = platform::probeMedia(file);
    if (!info || !(info->duration > kShortestMedia)) cannotRead();
    return {info->duration, info->video.has_value()};
}

bool isMediaEditor(K kind)
{
    return kind == K::trim || kind == K::cutMedia || kind == K::frames || kind == K::cropVideo || kind == K::fitVideo;
}

using Builder = std::function<QWidget*(const EditorHooks&)>;

// What a media editor needs of its files, read from them: blocks while the media is probed
// and a frame decoded, so it runs on a worker. Throws ToolError when they can't be read.
Builder mediaEditor(K kind, const QStringList& files)
{
    const QString first = files.first();
    switch (kind) {
    case K::cropVideo: {
        const QImage frame = videoFrame(first);
        const QImage small = downscaleImage(frame, kCanvasPreviewSide);
        return [first, small, size = frame.size()](const EditorHooks& hooks) {
            return new CropView(first, small, size, true, hooks);
        };
    }
    case K::cutMedia:
    case K::frames: {
        const MediaFacts media = mediaFacts(first);
        const bool frames = kind == K::frames;
        return [first, media, frames](const EditorHooks& hooks) {
            return new MomentsView(first, media.isVideo, frames, hooks, media.duration);
        };
    }
    case K::fitVideo: {
        // The first file is planned for; the others get the same target in bytes.
        const auto info = platform::probeMedia(first);
        if (!info || !(info->duration > kShortestMedia) || !info->video) cannotRead();
        // The coded size, as the encoder plans it.
        const QSizeF size(info->video->width, info->video->height);
        const double fps = info->video->frameRate;
        if (size.isEmpty() || !(fps > 0)) cannotRead();
        const qint64 original = fileSize(first);
        const double seconds = info->duration;
        return [files, original, seconds, size, fps](const EditorHooks& hooks) {
            return new FitView(files, original, seconds, size, fps, hooks);
        };
    }
    default: {
        const MediaFacts media = mediaFacts(first);
        return [first, media](const EditorHooks& hooks) { return new TrimView(first, media.duration, media.isVideo, hooks); };
    }
    }
}

// The media editors read their files on a worker and open once that is done: the window, or
// the card that says why not. Nothing waits for it; a second request opens a second window.
void openMediaEditor(EditorWindows& windows, CardPort& card, QPoint pointer, const Action& action,
                     const QStringList& files, const std::function<void(EditorWork)>& done)
{
    struct Loaded {
        Builder build;
        QString error;
    };
    // The watcher belongs to the windows: when they go first, nothing opens.
    auto* watcher = new QFutureWatcher<Loaded>(&windows);
    const QString title = editorTitle(action, files.first());
    QObject::connect(watcher, &QFutureWatcher<Loaded>::finished, &windows,
                     [watcher, &windows, &card, pointer, title, done] {
                         const Loaded loaded = watcher->result();
                         watcher->deleteLater();
                         if (loaded.build) windows.open(title, loaded.build, done, pointer);
                         else card.showCard(errorCard(loaded.error));
                     });
    watcher->setFuture(QtConcurrent::run([kind = action.kind(), files] {
        try {
            return Loaded{mediaEditor(kind, files), {}};
        } catch (const std::exception& error) {
            return Loaded{{}, errorText(error)};
        }
    }));
}

} // namespace

EditorWindows::EditorWindows(BringToFront bringToFront, QObject* parent)
    : QObject(parent), bringToFront_(bringToFront ? std::move(bringToFront) : BringToFront(bringToFrontNatively))
{
}

EditorWindows::~EditorWindows() { qDeleteAll(open_); }

EditorWindow* EditorWindows::open(const QString& title, const std::function<QWidget*(const EditorHooks&)>& build,
                                  std::function<void(EditorWork)> done, QPoint pointer)
{
    auto* window = new EditorWindow(title);
    window->setView(build(EditorHooks{window->closer(), std::move(done)}));
    open_ << window;
    connect(window, &EditorWindow::closed, this, [this, window] {
        // Let go on the next turn: the close may come from a button of the window itself.
        QTimer::singleShot(0, this, [this, window] {
            if (open_.removeOne(window)) {
                window->deleteLater();
                Q_EMIT released();
            }
        });
    });
    window->centreOn(pointer);
    window->show();
    window->centreOn(pointer);
    bringToFront_(*window);
    Q_EMIT opened(window);
    return window;
}

std::optional<QString> editorRefusal(const Action& action, int fileCount)
{
    switch (action.kind()) {
    case K::crop:
    case K::trim:
    case K::splitPDF:
    case K::shareSafely:
    case K::sign:
    case K::rename:
    case K::organize:
    case K::uninstall:
    case K::annotate:
    case K::organizePDF:
    case K::cutMedia:
    case K::cropVideo:
    case K::frames:
    case K::info:
        if (fileCount >= 2) return localize("Drop one file at a time for this");
        return std::nullopt;
    case K::collage:
        if (fileCount < 2) return localize("Drop two or more pictures for a collage");
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

QString editorTitle(const Action& action, const QString& firstFile)
{
    switch (action.kind()) {
    case K::resize: return localize("Resize");
    case K::backdrop: return localize("Add a background");
    case K::collage: return localize("Collage");
    case K::info: return localize("File info");
    case K::rename: return localize("Rename");
    case K::fitVideo: return localize("Aim for a size");
    case K::password:
        return isLockedPDF(firstFile) ? localize("Remove password") : localize("Add a password");
    case K::organize: return localize("Organize") + u' ' + QFileInfo(firstFile).fileName();
    default: return QFileInfo(firstFile).fileName();
    }
}

bool hasEditor(const Action& action)
{
    switch (action.kind()) {
    case K::crop:
    case K::cropVideo:
    case K::resize:
    case K::annotate:
    case K::backdrop:
    case K::collage:
    case K::password:
    case K::splitPDF:
    case K::organizePDF:
    case K::trim:
    case K::cutMedia:
    case K::frames:
    case K::fitVideo:
    case K::info:
    case K::rename:
    case K::organize:
    case K::uninstall:
    case K::shareSafely:
    case K::sign:
        return true;
    default:
        return false;
    }
}

bool openEditor(EditorWindows& windows, CardPort& card, QPoint pointer, const Action& action, const QStringList& files,
                const std::function<void(EditorWork)>& done)
{
    // Only the organizer works without files: on Downloads, from the quick dial.
    if (files.isEmpty() && action.kind() != K::organize) return true;
    if (const auto refusal = editorRefusal(action, int(files.size()))) {
        card.showCard(errorCard(*refusal));
        return true;
    }
    if (!hasEditor(action)) return false;
    if (isMediaEditor(action.kind())) {
        openMediaEditor(windows, card, pointer, action, files, done);
        return true;
    }

    const QString first = files.isEmpty() ? platform::downloadsFolder() : files.first();
    const QString title = editorTitle(action, first);
    std::function<QWidget*(const EditorHooks&)> build;
    try {
        switch (action.kind()) {
        case K::crop: {
            PicturePreview preview = loadPreview(first, kCanvasPreviewSide);
            build = [first, preview](const EditorHooks& hooks) {
                return new CropView(first, preview.image, preview.size, false, hooks);
            };
            break;
        }
        case K::resize: {
            // Only the size of the first picture is shown; its pixels are not needed.
            const QSize size = loadPreview(first, 1).size;
            build = [files, size](const EditorHooks& hooks) { return new ResizeView(files, size, hooks); };
            break;
        }
        case K::annotate: {
            PicturePreview preview = loadPreview(first, kCanvasPreviewSide);
            build = [first, preview](const EditorHooks& hooks) {
                return new AnnotateView(first, preview.image, preview.size, hooks);
            };
            break;
        }
        case K::backdrop: {
            const QImage small = loadPreview(first, kBackdropPreviewSide).image;
            build = [files, small](const EditorHooks& hooks) { return new BackdropView(files, small, hooks); };
            break;
        }
        case K::collage: {
            QList<QImage> small;
            for (const QString& file : files) small << loadPreview(file, kCollagePreviewSide).image;
            build = [files, small](const EditorHooks& hooks) { return new CollageView(files, small, hooks); };
            break;
        }
        case K::password: {
            // A file that isn't a PDF at all gets a password added; the job says what's wrong.
            const bool unlocking = isLockedPDF(first);
            build = [files, unlocking](const EditorHooks& hooks) { return new PasswordView(files, unlocking, hooks); };
            break;
        }
        case K::splitPDF:
        case K::organizePDF: {
            // Opened once here, so a locked or unreadable PDF ends on the card; the sheet's
            // thumbnails are drawn from this same document.
            std::shared_ptr<QPdfDocument> document = openPDF(first);
            const bool split = action.kind() == K::splitPDF;
            build = [first, document, split](const EditorHooks& hooks) -> QWidget* {
                if (split) return new SplitView(first, document, hooks);
                return new PagesView(first, document, hooks);
            };
            break;
        }
        case K::info:
            build = [first](const EditorHooks& hooks) { return new InfoView(first, hooks.close); };
            break;
        case K::rename:
            build = [first](const EditorHooks& hooks) { return new RenameView(first, hooks); };
            break;
        case K::organize: {
            const Organizer::Plan plan = Organizer::makePlan(first);
            if (plan.isEmpty()) throw ToolError(localize("Nothing to organize here"));
            build = [first, plan](const EditorHooks& hooks) { return new OrganizeView(first, plan, hooks); };
            break;
        }
        case K::uninstall: {
            const LeftoverPlaces places = LeftoverPlaces::current();
            const QString self = QCoreApplication::applicationFilePath();
            const QString image = qEnvironmentVariable("APPIMAGE");
            const RemovableApp app = checkRemovableApp(first, places, image.isEmpty() ? QStringList{self} : QStringList{self, image});
            if (isAppRunning(app)) throw ToolError(localize("Quit the app first, then try again"));
            build = [app, places](const EditorHooks& hooks) { return new UninstallView(app, places, hooks); };
            windows.open(localize("Uninstall") + u' ' + app.name, build, done, pointer);
            return true;
        }
        case K::shareSafely: {
            const QImage picture = loadPicture(first).image;
            build = [first, picture](const EditorHooks& hooks) { return new SafeView(first, picture, hooks); };
            break;
        }
        case K::sign: {
            std::shared_ptr<QPdfDocument> document = openPDF(first);
            // A damaged or missing stored signature opens the window without one, and stays as it is.
            const std::optional<Signature> stored = loadSignature();
            build = [first, document, stored](const EditorHooks& hooks) { return new SignView(first, document, hooks, stored); };
            break;
        }
        default:
            return false;
        }
    } catch (const std::exception& error) {
        card.showCard(errorCard(errorText(error)));
        return true;
    }
    windows.open(title, build, done, pointer);
    return true;
}

} // namespace kestrove
