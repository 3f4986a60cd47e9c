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
#include "tools/ToolTable.h"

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

[[noreturn]] void cannotRead()
{
    throw ToolError(localize("This file can't be read"));
}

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

} // namespace

EditorWindows::EditorWindows(BringToFront bringToFront, QObject* parent)
    : QObject(parent), bringToFront_(bringToFront ? std::move(bringToFront) : BringToFront(bringToFrontNatively))
{}

EditorWindows::~EditorWindows()
{
    qDeleteAll(open_);
}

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

namespace {

using Build = std::function<QWidget*(const EditorHooks&)>;

// What an editor loaded before its window opens: how to build its view, and the window title
// when it depends on what was loaded.
struct Loaded {
    Build build;
    std::optional<QString> title = std::nullopt;
};

// The files an editor takes.
enum class Takes { oneFile, several, twoOrMore };

// Where an editor's files are read before its window opens: the media editors probe the media
// and decode a frame, which blocks, so they read on a worker and open once that is done.
enum class Reads { here, onWorker };

// One row per editor: the files it takes, its window title when that isn't the file's name, and
// what it loads (throwing with the card's text) before its window opens.
struct Editor {
    K kind;
    Takes takes;
    QString (*title)(const QString& firstFile); // none: the file's name
    Loaded (*load)(const QString& first, const QStringList& files);
    Reads reads = Reads::here;
};

Loaded loadCrop(const QString& first, const QStringList&)
{
    PicturePreview preview = loadPreview(first, kCanvasPreviewSide);
    return {[first, preview](const EditorHooks& hooks) {
        return new CropView(first, preview.image, preview.size, false, hooks);
    }};
}

Loaded loadVideoCrop(const QString& first, const QStringList&)
{
    const QImage frame = videoFrame(first);
    const QImage small = downscaleImage(frame, kCanvasPreviewSide);
    return {[first, small, size = frame.size()](const EditorHooks& hooks) {
        return new CropView(first, small, size, true, hooks);
    }};
}

Loaded loadResize(const QString& first, const QStringList& files)
{
    // Only the size of the first picture is shown; its pixels are not needed.
    const QSize size = loadPreview(first, 1).size;
    return {[files, size](const EditorHooks& hooks) { return new ResizeView(files, size, hooks); }};
}

Loaded loadAnnotate(const QString& first, const QStringList&)
{
    PicturePreview preview = loadPreview(first, kCanvasPreviewSide);
    return {[first, preview](const EditorHooks& hooks) {
        return new AnnotateView(first, preview.image, preview.size, hooks);
    }};
}

Loaded loadBackdrop(const QString& first, const QStringList& files)
{
    const QImage small = loadPreview(first, kBackdropPreviewSide).image;
    return {[files, small](const EditorHooks& hooks) { return new BackdropView(files, small, hooks); }};
}

Loaded loadCollage(const QString&, const QStringList& files)
{
    QList<QImage> small;
    for (const QString& file : files) small << loadPreview(file, kCollagePreviewSide).image;
    return {[files, small](const EditorHooks& hooks) { return new CollageView(files, small, hooks); }};
}

Loaded loadPassword(const QString& first, const QStringList& files)
{
    // A file that isn't a PDF at all gets a password added; the job says what's wrong.
    const bool unlocking = isLockedPDF(first);
    return {[files, unlocking](const EditorHooks& hooks) { return new PasswordView(files, unlocking, hooks); }};
}

// Opened once here, so a locked or unreadable PDF ends on the card; the sheet's thumbnails are
// drawn from this same document.
template <bool split>
Loaded loadPages(const QString& first, const QStringList&)
{
    std::shared_ptr<QPdfDocument> document = openPDF(first);
    return {[first, document](const EditorHooks& hooks) -> QWidget* {
        if (split) return new SplitView(first, document, hooks);
        return new PagesView(first, document, hooks);
    }};
}

Loaded loadTrim(const QString& first, const QStringList&)
{
    const MediaFacts media = mediaFacts(first);
    return {
        [first, media](const EditorHooks& hooks) { return new TrimView(first, media.duration, media.isVideo, hooks); }};
}

template <bool frames>
Loaded loadMoments(const QString& first, const QStringList&)
{
    const MediaFacts media = mediaFacts(first);
    return {[first, media](const EditorHooks& hooks) {
        return new MomentsView(first, media.isVideo, frames, hooks, media.duration);
    }};
}

Loaded loadFit(const QString& first, const QStringList& files)
{
    // The first file is planned for; the others get the same target in bytes.
    const auto info = platform::probeMedia(first);
    if (!info || !(info->duration > kShortestMedia) || !info->video) cannotRead();
    // The coded size, as the encoder plans it.
    const QSizeF size(info->video->width, info->video->height);
    const double fps = info->video->frameRate;
    if (size.isEmpty() || !(fps > 0)) cannotRead();
    const qint64 original = fileSize(first);
    const double seconds = info->duration;
    return {[files, original, seconds, size, fps](const EditorHooks& hooks) {
        return new FitView(files, original, seconds, size, fps, hooks);
    }};
}

Loaded loadInfo(const QString& first, const QStringList&)
{
    return {[first](const EditorHooks& hooks) { return new InfoView(first, hooks.close); }};
}

Loaded loadRename(const QString& first, const QStringList&)
{
    return {[first](const EditorHooks& hooks) { return new RenameView(first, hooks); }};
}

Loaded loadOrganize(const QString& first, const QStringList&)
{
    const Organizer::Plan plan = Organizer::makePlan(first);
    if (plan.isEmpty()) throw ToolError(localize("Nothing to organize here"));
    return {[first, plan](const EditorHooks& hooks) { return new OrganizeView(first, plan, hooks); }};
}

Loaded loadUninstall(const QString& first, const QStringList&)
{
    const LeftoverPlaces places = LeftoverPlaces::current();
    const QString self = QCoreApplication::applicationFilePath();
    const QString image = qEnvironmentVariable("APPIMAGE");
    const RemovableApp app =
        checkRemovableApp(first, places, image.isEmpty() ? QStringList{self} : QStringList{self, image});
    if (isAppRunning(app)) throw ToolError(localize("Quit the app first, then try again"));
    return {[app, places](const EditorHooks& hooks) { return new UninstallView(app, places, hooks); },
            localize("Uninstall") + u' ' + app.name};
}

Loaded loadSafeShare(const QString& first, const QStringList&)
{
    const QImage picture = loadPicture(first).image;
    return {[first, picture](const EditorHooks& hooks) { return new SafeView(first, picture, hooks); }};
}

Loaded loadSign(const QString& first, const QStringList&)
{
    std::shared_ptr<QPdfDocument> document = openPDF(first);
    // A damaged or missing stored signature opens the window without one, and stays as it is.
    const std::optional<Signature> stored = loadSignature();
    return {
        [first, document, stored](const EditorHooks& hooks) { return new SignView(first, document, hooks, stored); }};
}

constexpr Editor editors[] = {
    {K::crop, Takes::oneFile, nullptr, &loadCrop},
    {K::cropVideo, Takes::oneFile, nullptr, &loadVideoCrop, Reads::onWorker},
    {K::resize, Takes::several, [](const QString&) { return localize("Resize"); }, &loadResize},
    {K::annotate, Takes::oneFile, nullptr, &loadAnnotate},
    {K::backdrop, Takes::several, [](const QString&) { return localize("Add a background"); }, &loadBackdrop},
    {K::collage, Takes::twoOrMore, [](const QString&) { return localize("Collage"); }, &loadCollage},
    {K::password, Takes::several,
     [](const QString& first) { return isLockedPDF(first) ? localize("Remove password") : localize("Add a password"); },
     &loadPassword},
    {K::splitPDF, Takes::oneFile, nullptr, &loadPages<true>},
    {K::organizePDF, Takes::oneFile, nullptr, &loadPages<false>},
    {K::trim, Takes::oneFile, nullptr, &loadTrim, Reads::onWorker},
    {K::cutMedia, Takes::oneFile, nullptr, &loadMoments<false>, Reads::onWorker},
    {K::frames, Takes::oneFile, nullptr, &loadMoments<true>, Reads::onWorker},
    {K::fitVideo, Takes::several, [](const QString&) { return localize("Aim for a size"); }, &loadFit, Reads::onWorker},
    {K::info, Takes::oneFile, [](const QString&) { return localize("File info"); }, &loadInfo},
    {K::rename, Takes::oneFile, [](const QString&) { return localize("Rename"); }, &loadRename},
    {K::organize, Takes::oneFile,
     [](const QString& first) { return localize("Organize") + u' ' + QFileInfo(first).fileName(); }, &loadOrganize},
    {K::uninstall, Takes::oneFile, nullptr, &loadUninstall},
    {K::shareSafely, Takes::oneFile, nullptr, &loadSafeShare},
    {K::sign, Takes::oneFile, nullptr, &loadSign},
};

constexpr bool oneRowPerEditorKind()
{
    int editorKinds = 0;
    for (int i = 0; i < Action::kindCount; ++i)
        if (runOf(static_cast<K>(i)) == ToolRun::editor) ++editorKinds;
    for (const Editor& editor : editors)
        if (runOf(editor.kind) != ToolRun::editor) return false;
    return editorKinds == int(std::size(editors));
}
static_assert(oneRowPerEditorKind(), "every kind that runs as an editor has its row, and only those");

const Editor* editorOf(const Action& action)
{
    for (const Editor& editor : editors)
        if (editor.kind == action.kind()) return &editor;
    return nullptr;
}

// Reads on a worker and opens once that is done: the window, or the card that says why not.
// Nothing waits for it; a second request opens a second window.
void openFromWorker(const Editor& editor, EditorWindows& windows, CardPort& card, QPoint pointer, const QString& title,
                    const QStringList& files, const std::function<void(EditorWork)>& done)
{
    struct Read {
        Loaded loaded;
        QString error;
    };
    // The watcher belongs to the windows: when they go first, nothing opens.
    auto* watcher = new QFutureWatcher<Read>(&windows);
    QObject::connect(watcher, &QFutureWatcher<Read>::finished, &windows,
                     [watcher, &windows, &card, pointer, title, done] {
                         const Read read = watcher->result();
                         watcher->deleteLater();
                         if (read.loaded.build)
                             windows.open(read.loaded.title.value_or(title), read.loaded.build, done, pointer);
                         else
                             card.showCard(errorCard(read.error));
                     });
    watcher->setFuture(QtConcurrent::run([load = editor.load, files] {
        try {
            return Read{load(files.first(), files), {}};
        } catch (const std::exception& error) {
            return Read{{}, errorText(error)};
        }
    }));
}

} // namespace

std::optional<QString> editorRefusal(const Action& action, int fileCount)
{
    const Editor* editor = editorOf(action);
    if (!editor) return std::nullopt;
    if (editor->takes == Takes::oneFile && fileCount >= 2) return localize("Drop one file at a time for this");
    if (editor->takes == Takes::twoOrMore && fileCount < 2) return localize("Drop two or more pictures for a collage");
    return std::nullopt;
}

QString editorTitle(const Action& action, const QString& firstFile)
{
    const Editor* editor = editorOf(action);
    return editor && editor->title ? editor->title(firstFile) : QFileInfo(firstFile).fileName();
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
    const Editor* editor = editorOf(action);
    if (!editor) return false;

    const QString first = files.isEmpty() ? platform::downloadsFolder() : files.first();
    const QString title = editorTitle(action, first);
    if (editor->reads == Reads::onWorker && !files.isEmpty()) {
        openFromWorker(*editor, windows, card, pointer, title, files, done);
        return true;
    }
    Loaded loaded;
    try {
        loaded = editor->load(first, files);
    } catch (const std::exception& error) {
        card.showCard(errorCard(errorText(error)));
        return true;
    }
    windows.open(loaded.title.value_or(title), loaded.build, done, pointer);
    return true;
}

} // namespace kestrove
