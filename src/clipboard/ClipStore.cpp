#include "clipboard/ClipStore.h"

#include "clipboard/Board.h"
#include "clipboard/SearchText.h"
#include "core/Texts.h"
#include "platform/files/Defaults.h"
#include "platform/files/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QSet>
#include <QUrl>
#include <QtConcurrent>

namespace kestrove {

namespace {

const QString clipsFile = QStringLiteral("clips.json");
const QString onKey = QStringLiteral("clipboardOn");

} // namespace

ClipStore::ClipStore(QString folder, Board& board, platform::Defaults& defaults, QObject* parent)
    : QObject(parent), clock(referenceNow), folder_(std::move(folder)), board_(board), defaults_(defaults)
{
    isOn_ = defaults_.value(onKey).toBool(false);
    load();
    seen_ = board_.changeCount();
    prune(clock());
}

ClipStore::~ClipStore() = default;

QString ClipStore::picturePath(const Clip& clip) const
{
    return QDir(folder_).filePath(clip.pictureName());
}

void ClipStore::load()
{
    QFile file(QDir(folder_).filePath(clipsFile));
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        // A file that is no list at all says nothing of which pictures are still named: they
        // are left alone rather than all taken for orphans.
        if (!document.isArray()) return;
        // A damaged element is left out alone; the rest of the history stays.
        QSet<QUuid> ids;
        for (const QJsonValue& element : document.array()) {
            const std::optional<Clip> clip = Clip::fromJson(element);
            if (!clip || ids.contains(clip->id)) continue;
            ids.insert(clip->id);
            clips_ << *clip;
        }
    }
    // Pictures that no clip names any more (left by a history that was lost) go.
    QSet<QString> named;
    for (const Clip& clip : std::as_const(clips_))
        if (clip.kind == Clip::Kind::image) named.insert(clip.pictureName());
    const QDir dir(folder_);
    for (const QString& name : dir.entryList({QStringLiteral("*.png")}, QDir::Files | QDir::Hidden | QDir::System))
        if (!named.contains(name)) QFile::remove(dir.filePath(name));
}

void ClipStore::checkPasteboard()
{
    if (!isOn_) return;
    const qint64 count = board_.changeCount();
    if (count == seen_) return;
    seen_ = count;
    refreshAccess();
    if (access_ != Access::allowed) return;
    const QMimeData* content = board_.content();
    if (!content) return;
    const std::optional<QString> app = frontApp ? frontApp() : std::nullopt;
    CaptureOutcome outcome = captureFrom(*content, app, clock());
    if (outcome.ready) addClip(outcome.ready->clip, outcome.ready->png);
    else if (outcome.picture) finishInBackground(std::move(*outcome.picture));
}

void ClipStore::finishInBackground(PendingPicture picture)
{
    ++pending_;
    auto* watcher = new QFutureWatcher<std::optional<Captured>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        --pending_;
        const std::optional<Captured> done = watcher->result();
        watcher->deleteLater();
        // A copy made before the history was paused still counts as made while it was on; one
        // that finishes after the pause is not kept, as the user asked for no more.
        if (done && isOn_) addClip(done->clip, done->png);
        Q_EMIT pictureFinished();
    });
    watcher->setFuture(QtConcurrent::run([picture = std::move(picture)]() mutable {
        return finishPicture(std::move(picture));
    }));
}

void ClipStore::refreshAccess()
{
    // Nothing on X11 withholds the clipboard from a program of the session.
}

void ClipStore::addClip(Clip clip, const std::optional<QByteArray>& picture)
{
    const auto same = std::find_if(clips_.begin(), clips_.end(), [&](const Clip& c) { return c.key == clip.key; });
    if (same != clips_.end()) {
        Clip earlier = *same;
        clips_.erase(same);
        earlier.date = clip.date;
        if (clip.app) earlier.app = clip.app;
        clips_.prepend(earlier);
    } else {
        if (!ensureFolder()) return;
        if (picture) {
            const QString path = picturePath(clip);
            if (!platform::writePrivateFile(path, *picture)) return;
            platform::protectFile(path);
        }
        clips_.prepend(std::move(clip));
    }
    Q_EMIT clipsChanged();
    prune(clock());
    saveClips();
}

void ClipStore::prune(double now)
{
    QSet<QUuid> gone;
    int unstarred = 0;
    for (const Clip& clip : std::as_const(clips_)) {
        if (clip.starred) continue;
        ++unstarred;
        if (unstarred > unstarredLimit || now - clip.date > keepSeconds) {
            gone.insert(clip.id);
            if (clip.kind == Clip::Kind::image) QFile::remove(picturePath(clip));
        }
    }
    if (gone.isEmpty()) return;
    clips_.removeIf([&](const Clip& clip) { return gone.contains(clip.id); });
    Q_EMIT clipsChanged();
    saveClips();
}

void ClipStore::saveClips()
{
    if (!ensureFolder()) return;
    QJsonArray array;
    for (const Clip& clip : std::as_const(clips_)) array.append(clip.toJson());
    const QString path = QDir(folder_).filePath(clipsFile);
    platform::writePrivateFile(path, QJsonDocument(array).toJson(QJsonDocument::Compact));
    platform::protectFile(path);
}

bool ClipStore::ensureFolder()
{
    return platform::makePrivateFolder(folder_);
}

void ClipStore::toggleStar(const QUuid& id)
{
    const auto it = std::find_if(clips_.begin(), clips_.end(), [&](const Clip& c) { return c.id == id; });
    if (it == clips_.end()) return;
    it->starred = !it->starred;
    Q_EMIT clipsChanged();
    saveClips();
}

void ClipStore::deleteClip(const Clip& clip)
{
    clips_.removeIf([&](const Clip& c) { return c.id == clip.id; });
    if (clip.kind == Clip::Kind::image) QFile::remove(picturePath(clip));
    Q_EMIT clipsChanged();
    saveClips();
}

void ClipStore::clearAllButStarred()
{
    for (const Clip& clip : std::as_const(clips_))
        if (!clip.starred && clip.kind == Clip::Kind::image) QFile::remove(picturePath(clip));
    clips_.removeIf([](const Clip& c) { return !c.starred; });
    Q_EMIT clipsChanged();
    saveClips();
}

std::optional<QString> ClipStore::copyBack(const Clip& clip)
{
    auto* data = new QMimeData;
    switch (clip.kind) {
    case Clip::Kind::image: {
        QFile file(picturePath(clip));
        QByteArray png;
        if (file.open(QIODevice::ReadOnly)) png = file.readAll();
        if (png.isEmpty()) {
            // Nothing of it is left to copy: the clipboard keeps what it has, and the clip goes.
            delete data;
            deleteClip(clip);
            return localize("This clip can't be copied any more");
        }
        data->setData(QStringLiteral("image/png"), png);
        break;
    }
    case Clip::Kind::files: {
        QList<QUrl> urls;
        QByteArray gnome("copy");
        for (const QString& path : clip.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            urls << QUrl::fromLocalFile(path);
            gnome += '\n' + urls.last().toEncoded();
        }
        data->setUrls(urls);
        // GNOME's file managers paste files only from their own list.
        data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
        break;
    }
    case Clip::Kind::text:
    case Clip::Kind::link:
    case Clip::Kind::colour: data->setText(clip.text); break;
    }
    board_.write(data);
    seen_ = board_.changeCount();
    Clip renewed = clip;
    renewed.date = clock();
    addClip(renewed, std::nullopt);
    return std::nullopt;
}

QList<Clip> ClipStore::visibleClips(const QString& query, std::optional<Clip::Kind> kind, bool starredOnly) const
{
    const QString folded = searchFold(query);
    if (folded_.size() > 2 * clips_.size() + 16) folded_.clear();
    QList<Clip> shown;
    for (const Clip& clip : clips_) {
        if (kind && clip.kind != *kind) continue;
        if (starredOnly && !clip.starred) continue;
        if (!query.isEmpty() && !searchable(clip).contains(folded)) continue;
        shown << clip;
    }
    return shown;
}

const QString& ClipStore::searchable(const Clip& clip) const
{
    // Folded once per clip and kept: the search runs on every keystroke, over texts of up to
    // half a megabyte. The three parts are kept apart by a character no query holds.
    Folded& entry = folded_[clip.id];
    const QString app = clip.app.value_or(QString());
    if (!entry.valid || entry.app != app || entry.turkish != turkishUI()) {
        entry.app = app;
        entry.turkish = turkishUI();
        entry.text = searchFold(clip.displayText()) + QChar(0) + searchFold(clip.text) + QChar(0) + searchFold(app);
        entry.valid = true;
    }
    return entry.text;
}

void ClipStore::setOn(bool on)
{
    if (isOn_ != on) {
        isOn_ = on;
        Q_EMIT isOnChanged();
    }
    defaults_.setValue(onKey, on);
    seen_ = board_.changeCount();
    refreshAccess();
}

} // namespace kestrove
