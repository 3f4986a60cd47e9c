#include "clipboard/ClipStore.h"

#include "clipboard/Board.h"
#include "clipboard/SearchText.h"
#include "core/Texts.h"
#include "platform/files/Defaults.h"
#include "platform/files/FileSystem.h"
#include "platform/files/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QSet>
#include <QUrl>
#include <QtConcurrent>

#include <utility>

namespace kestrove {

namespace {

const QString clipsFile = QStringLiteral("clips.json");
const QString onKey = QStringLiteral("clipboardOn");
const QString textFileKey = QStringLiteral("textFile");
// Lists kept aside ("clips.json.damaged", ...) and the note of the files a lost list may have
// named: whatever they name is never taken for an orphan.
const QString keptPrefix = clipsFile + u'.';
const QString keptNote = clipsFile + QStringLiteral(".kept");

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString textFileName(const QUuid& id)
{
    return uuidText(id) + QStringLiteral(".txt");
}

// "clips.json.damaged", then "clips.json.damaged-2", ...: a list kept aside is never replaced.
QString damagedName(int counter)
{
    return counter == 1 ? clipsFile + QStringLiteral(".damaged")
                        : clipsFile + QStringLiteral(".damaged-%1").arg(counter);
}

bool isLongText(const Clip& clip)
{
    return clip.kind != Clip::Kind::image && clip.text.size() >= ClipStore::textFileFrom;
}

} // namespace

ClipSaveOutcome writeClipSave(const ClipSave& save)
{
    ClipSaveOutcome outcome;
    outcome.notGone = save.gone;
    const QDir dir(save.folder);
    const auto failed = [&outcome] {
        outcome.ok = false;
        return outcome;
    };
    if (!platform::makePrivateFolder(save.folder)) return failed();
    if (!save.damaged.isEmpty()) {
        // The damaged list is never overwritten: it goes aside first, or nothing is written.
        const platform::Placed placed = platform::moveToFreeName(save.damaged, save.folder, damagedName);
        if (placed.outcome != platform::MoveOutcome::moved) return failed();
        outcome.damagedKept = true;
    }
    // What left goes first: on a full disk that may be the room the new texts need.
    for (const QString& name : save.gone) QFile::remove(dir.filePath(name));
    outcome.notGone.clear();
    for (const auto& [id, text] : save.texts) {
        if (!platform::writePrivateFile(dir.filePath(textFileName(id)), text.toUtf8())) return failed();
        outcome.written.insert(id);
    }
    const QString list = dir.filePath(clipsFile);
    outcome.ok = platform::writePrivateFile(list, save.list);
    platform::protectFile(list);
    return outcome;
}

ClipStore::ClipStore(QString folder, Board& board, platform::Defaults& defaults, QObject* parent)
    : QObject(parent), clock(referenceNow), folder_(std::move(folder)), board_(board), defaults_(defaults)
{
    // One writer, so that saves reach the disk in the order they were made.
    writer_.setMaxThreadCount(1);
    isOn_ = defaults_.value(onKey).toBool(false);
    load();
    seen_ = board_.changeCount();
    prune(clock());
}

ClipStore::~ClipStore()
{
    waitForSaves();
}

QString ClipStore::picturePath(const Clip& clip) const
{
    return QDir(folder_).filePath(clip.pictureName());
}

QString ClipStore::textPath(const Clip& clip) const
{
    return QDir(folder_).filePath(textFileName(clip.id));
}

void ClipStore::load()
{
    const QString path = QDir(folder_).filePath(clipsFile);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        // No list says which files are still named: keep them all.
        sweep({}, false);
        return;
    }
    QFile file(path);
    QJsonDocument document;
    if (info.isFile() && file.open(QIODevice::ReadOnly)) document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray()) {
        // Cut short, empty, not JSON, a folder: the history starts empty, and what is there is
        // kept aside rather than written over.
        keepAside(path);
        sweep({}, false);
        return;
    }
    // A damaged element is left out of the history alone, and kept as it is in the file.
    QSet<QUuid> ids;
    for (const QJsonValue& element : document.array()) {
        std::optional<Clip> clip = Clip::fromJson(element);
        if (clip && element.toObject().contains(textFileKey)) {
            // A long text lives in a file of its own, named after the clip.
            QFile text(textPath(*clip));
            if (element.toObject().value(textFileKey).toString() == textFileName(clip->id) &&
                text.open(QIODevice::ReadOnly)) {
                clip->text = QString::fromUtf8(text.readAll());
                textFiles_.insert(clip->id);
            } else {
                clip.reset();
            }
        }
        if (!clip || ids.contains(clip->id)) {
            unread_.append(element);
            continue;
        }
        ids.insert(clip->id);
        clips_ << *clip;
    }
    QStringList named;
    for (const Clip& clip : std::as_const(clips_)) {
        if (clip.kind == Clip::Kind::image) named << clip.pictureName();
        if (textFiles_.contains(clip.id)) named << textFileName(clip.id);
    }
    sweep(named, true);
}

void ClipStore::keepAside(const QString& path)
{
    const platform::Placed placed = platform::moveToFreeName(path, folder_, damagedName);
    // Not movable now (a read-only disk): the next save moves it first or writes nothing.
    if (placed.outcome != platform::MoveOutcome::moved) damaged_ = path;
}

// Pictures and long texts that no list names any more (left by a save that never came) go,
// but only when a list was read and says so; what a list kept aside, an unreadable element or
// the note of a lost list names stays. Without a readable list, the files are noted instead,
// so that the next list, which can't name them, doesn't take them for orphans.
void ClipStore::sweep(const QStringList& named, bool listRead)
{
    const QDir dir(folder_);
    const QStringList files =
        dir.entryList({QStringLiteral("*.png"), QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden);
    if (files.isEmpty()) return;
    QByteArray kept = QJsonDocument(unread_).toJson(QJsonDocument::Compact).toUpper();
    for (const QString& name : dir.entryList({keptPrefix + u'*'}, QDir::Files | QDir::Hidden)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) kept += file.readAll().toUpper();
    }
    QStringList unnamed;
    for (const QString& name : files) {
        const QString base = name.chopped(4);
        if (named.contains(name) || QUuid::fromString(base).isNull()) continue; // named, or not one of ours
        if (!kept.contains(base.toUpper().toLatin1())) unnamed << name;
    }
    if (unnamed.isEmpty()) return;
    if (listRead) {
        for (const QString& name : std::as_const(unnamed)) QFile::remove(dir.filePath(name));
        return;
    }
    QFile note(dir.filePath(keptNote));
    if (note.open(QIODevice::Append)) {
        note.write(unnamed.join(u'\n').toUtf8() + '\n');
        note.close();
        platform::protectFile(note.fileName());
    }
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
    if (outcome.ready)
        addClip(outcome.ready->clip, outcome.ready->png);
    else if (outcome.picture)
        finishInBackground(std::move(*outcome.picture));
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
    watcher->setFuture(
        QtConcurrent::run([picture = std::move(picture)]() mutable { return finishPicture(std::move(picture)); }));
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
        // A copy that can't be kept is dropped, and the panel says why.
        if (!ensureFolder()) {
            setCantSave(true);
            return;
        }
        if (picture) {
            const QString path = picturePath(clip);
            if (!platform::writePrivateFile(path, *picture)) {
                setCantSave(true);
                return;
            }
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
            forgetFiles(clip);
        }
    }
    if (gone.isEmpty()) return;
    clips_.removeIf([&](const Clip& clip) { return gone.contains(clip.id); });
    Q_EMIT clipsChanged();
    saveClips();
}

void ClipStore::saveClips()
{
    dirty_ = true;
    if (!saving_) startSave();
}

void ClipStore::startSave()
{
    dirty_ = false;
    saving_ = true;
    ClipSave save;
    save.folder = folder_;
    save.damaged = damaged_;
    QJsonArray array;
    for (const Clip& clip : std::as_const(clips_)) {
        if (!isLongText(clip)) {
            array.append(clip.toJson());
            continue;
        }
        // The list names the file; the text never passes through the JSON encoder.
        Clip named = clip;
        named.text.clear();
        QJsonObject object = named.toJson();
        object.insert(textFileKey, textFileName(clip.id));
        array.append(object);
        // Written once, like a picture; the text is shared with the list, not copied.
        if (!textFiles_.contains(clip.id)) save.texts.append({clip.id, clip.text});
    }
    for (const QJsonValue& element : std::as_const(unread_)) array.append(element);
    save.list = QJsonDocument(array).toJson(QJsonDocument::Compact);
    save.gone = std::exchange(gone_, {});
    const quint64 round = ++saveRound_;
    inFlight_ = QtConcurrent::run(&writer_, [save = std::move(save)] { return writeClipSave(save); });
    auto* watcher = new QFutureWatcher<ClipSaveOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, round] {
        watcher->deleteLater();
        // waitForSaves may have taken this outcome already.
        if (saving_ && round == saveRound_) finishSave(watcher->result());
    });
    watcher->setFuture(inFlight_);
}

void ClipStore::finishSave(const ClipSaveOutcome& outcome)
{
    saving_ = false;
    textFiles_ += outcome.written;
    gone_ += outcome.notGone;
    if (outcome.damagedKept) damaged_.clear();
    setCantSave(!outcome.ok);
    // Changes made meanwhile go in one more save.
    if (dirty_) startSave();
}

void ClipStore::waitForSaves()
{
    while (saving_) {
        inFlight_.waitForFinished();
        finishSave(inFlight_.result());
    }
}

void ClipStore::setCantSave(bool cant)
{
    if (cantSave_ == cant) return;
    cantSave_ = cant;
    Q_EMIT cantSaveChanged();
}

void ClipStore::forgetFiles(const Clip& clip)
{
    if (clip.kind == Clip::Kind::image) QFile::remove(picturePath(clip));
    // Removed by the writer, after any save that is still writing it.
    if (textFiles_.remove(clip.id) || isLongText(clip)) gone_ << textFileName(clip.id);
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
    forgetFiles(clip);
    Q_EMIT clipsChanged();
    saveClips();
}

void ClipStore::clearAllButStarred()
{
    for (const Clip& clip : std::as_const(clips_))
        if (!clip.starred) forgetFiles(clip);
    clips_.removeIf([](const Clip& c) { return !c.starred; });
    // Of the elements this version can't read, those that say they are starred stay; the files
    // of the others go with them.
    QJsonArray kept;
    for (const QJsonValue& element : std::as_const(unread_)) {
        const QJsonObject object = element.toObject();
        if (object.value(QStringLiteral("starred")).toBool()) {
            kept.append(element);
            continue;
        }
        Clip named;
        named.id = QUuid::fromString(object.value(QStringLiteral("id")).toString());
        named.kind = clipKindNamed(object.value(QStringLiteral("kind")).toString()).value_or(Clip::Kind::text);
        if (!named.id.isNull()) {
            if (named.kind == Clip::Kind::image) QFile::remove(picturePath(named));
            gone_ << textFileName(named.id);
        }
    }
    unread_ = kept;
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
