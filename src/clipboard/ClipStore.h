#pragma once

#include "clipboard/Capture.h"
#include "clipboard/Clip.h"

#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace kestrove {

namespace platform {
class Defaults;
}
class Board;

// What a save hands to the store's writer: the list, the long texts not yet on disk, and the
// text files of clips that left.
struct ClipSave {
    QString folder;
    QByteArray list;
    QList<std::pair<QUuid, QString>> texts;
    QStringList gone;
    QString damaged; // a damaged list still to be kept aside before the new one is written
};

struct ClipSaveOutcome {
    bool ok = true;
    QSet<QUuid> written; // long texts now on disk
    QStringList notGone; // text files still to remove
    bool damagedKept = false;
};

// Runs one save; on any thread.
ClipSaveOutcome writeClipSave(const ClipSave& save);

// The clipboard history: every copy seen while it is on, kept for 7 days (starred ones for
// good) in a folder only the user can read, newest first. Main thread only; a picture copy is
// encoded and hashed on a worker and joins the list when that is done, and the files are
// written on a writer thread of the store's own, one save after the other.
class ClipStore final : public QObject {
    Q_OBJECT

public:
    // Whether the desktop lets the app read the clipboard. An X11 session never withholds it,
    // so it stays `allowed`.
    enum class Access { allowed, asks, denied };

    static constexpr int unstarredLimit = 200;
    static constexpr double keepSeconds = 604800; // 7 days
    // A text this long (in UTF-16 units) is kept in a file of its own beside the pictures, so
    // that a copy rewrites only the short list.
    static constexpr qsizetype textFileFrom = 8192;

    // Loads the history of `folder` ("Clipboard" in the app's data folder). Whatever is on the
    // clipboard now is never kept.
    ClipStore(QString folder, Board& board, platform::Defaults& defaults, QObject* parent = nullptr);
    ~ClipStore() override;

    const QList<Clip>& clips() const { return clips_; }
    bool isOn() const { return isOn_; }
    Access access() const { return access_; }
    const QString& folder() const { return folder_; }
    qint64 seen() const { return seen_; }
    QString picturePath(const Clip& clip) const;
    QString textPath(const Clip& clip) const;

    // The clock (seconds since 2001) and the name of the app in front; the tests set their own.
    std::function<double()> clock;
    std::function<std::optional<QString>()> frontApp;

    // On every tick: one look at the change count, and a new copy kept.
    void checkPasteboard();
    void refreshAccess();
    // Puts the clip on top, or renews its earlier copy; prunes and saves.
    void addClip(Clip clip, const std::optional<QByteArray>& picture);
    void prune(double now);
    void saveClips();
    bool ensureFolder();
    void toggleStar(const QUuid& id);
    void deleteClip(const Clip& clip);
    void clearAllButStarred();
    // Puts the clip's content on the clipboard and moves it to the top. An image clip whose
    // picture is gone leaves the clipboard as it was, leaves the history and answers the text
    // that says so.
    std::optional<QString> copyBack(const Clip& clip);
    QList<Clip> visibleClips(const QString& query, std::optional<Clip::Kind> kind, bool starredOnly) const;
    // The history switched on or off: the flag, "clipboardOn", then the copy on the clipboard now
    // counted as seen.
    void setOn(bool on);

    // Picture copies still being encoded.
    int picturesPending() const { return pending_; }
    // Blocks until every save asked for is on disk (or failed).
    void waitForSaves();
    // Whether the last attempt to keep a copy on disk failed (a full or read-only disk): the
    // history then lives in memory only, until a save succeeds again.
    bool cantSave() const { return cantSave_; }

Q_SIGNALS:
    void clipsChanged();
    void cantSaveChanged();
    void isOnChanged();
    void accessChanged();
    void pictureFinished();

private:
    void load();
    void keepAside(const QString& path);
    void sweep(const QStringList& named, bool listRead);
    void forgetFiles(const Clip& clip);
    void startSave();
    void finishSave(const ClipSaveOutcome& outcome);
    void setCantSave(bool cant);
    void finishInBackground(PendingPicture picture);
    const QString& searchable(const Clip& clip) const;

    struct Folded {
        bool valid = false;
        bool turkish = false;
        QString app;
        QString text;
    };
    mutable QHash<QUuid, Folded> folded_;

    QList<Clip> clips_;
    bool isOn_ = false;
    Access access_ = Access::allowed;
    QString folder_;
    Board& board_;
    platform::Defaults& defaults_;
    qint64 seen_ = 0;
    int pending_ = 0;

    // Elements of the stored list that this version can't read: written back as they are, so
    // that nothing of them (a starred picture, say) is lost by a save.
    QJsonArray unread_;
    QSet<QUuid> textFiles_; // clips whose text is in its own file on disk
    QStringList gone_;      // text files to remove at the next save
    QString damaged_;       // a damaged list that could not be kept aside yet
    bool cantSave_ = false;
    bool saving_ = false;
    bool dirty_ = false;
    quint64 saveRound_ = 0;
    QFuture<ClipSaveOutcome> inFlight_;
    QThreadPool writer_;
};

} // namespace kestrove
