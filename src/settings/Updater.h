#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QThreadPool;

namespace kestrove {

// What the release feed names: the newest version, where its file lies (an AppImage or a
// tarball) and the lowest C library version it runs on.
struct Release {
    QString version;
    QUrl url;
    std::optional<QString> minimum;
    friend bool operator==(const Release&, const Release&) = default;
};

// The feed document: {"version": "1.4.2", "url": "https://…", "minimum": "2.31"}; none when a
// required key is missing or of the wrong type.
std::optional<Release> decodeRelease(const QByteArray& json);

// Versions compared as text, runs of digits by their value: 1.10 > 1.9, 1.2.0 > 1.2.
int compareVersions(const QString& a, const QString& b);

// The release the feed offers to this computer, or none: a plain dotted version, an https
// address on the feed's own host without a user name, newer than `current`, and a minimum no
// higher than `system`.
std::optional<Release> acceptRelease(const QByteArray& body, const QString& current, const QString& system,
                                     const QUrl& feedBase);

// The running program's version.
QString currentVersion();
// Where this build looks for releases; empty when it doesn't look at all.
QUrl releaseFeedBase();
// The maker's public key, 32 bytes, that every release file must be signed with.
QByteArray releasePublicKey();

// What a release is and how it is bound to its version:
// - The feed names the version and the file. Beside the file lies its signature (the file's
//   address plus ".sig", 64 raw bytes or their base64 text): Ed25519 by the maker's key over
//   "Kestrove release <version>\n" and the file's bytes (platform/crypto/Signatures.h). The
//   signature is checked against the version the feed announced, and that version must be newer
//   than the running one; a file signed as any other version (an older release offered again)
//   is refused before anything of it is written.
// - An AppImage is the program itself.
// - A tarball holds one folder, the release folder: the program "kestrove" and the marker
//   "kestrove-release.json", {"app": "Kestrove", "version": "1.4.2", "files": [...]}, whose
//   "files" lists every entry of the folder (paths inside it, the marker included). The
//   marker's version must be the announced one too. scripts/release-tarball makes such a
//   tarball, its signature and the feed entry.
inline constexpr char releaseMarkerName[] = "kestrove-release.json";

// Whether `folder` is a release folder of this app at `version` and holds nothing else: its
// marker names the app and the version, and every entry in it is one the marker lists. Only
// such a folder is ever replaced; one that holds anything of the user's never is.
bool isOwnRelease(const QString& folder, const QString& version);

// The program a user runs and the updater may replace: an AppImage file, or the release folder
// of an unpacked tarball that holds the program.
struct InstalledProgram {
    enum class Kind { appImage, folder };
    Kind kind = Kind::folder;
    QString path;    // the AppImage, or the program inside its folder
    QString replace; // what gets replaced: the AppImage, or the folder
};
InstalledProgram installedProgram();
// Whether the program at `version` can replace itself: it lies in a folder of the user's own
// that the user can write, not in the system's folders, and a folder to replace is the app's
// own release folder (isOwnRelease).
bool canReplaceItself(const InstalledProgram& program, const QString& version);

struct UpdaterSetup {
    QUrl feedBase = releaseFeedBase();
    QByteArray publicKey = releasePublicKey();
    QString current = currentVersion();
    QString system; // the C library's version; filled by the updater when empty
    InstalledProgram program = installedProgram();
    qint64 largestDownload = 512LL << 20;
    // What a tarball may unpack to; a release is a fraction of it.
    qint64 largestUnpacked = 1LL << 30;
    int mostUnpackedEntries = 10000;
    std::chrono::milliseconds downloadTime = std::chrono::minutes(10);
    std::chrono::milliseconds feedTime = std::chrono::seconds(20);
    // Whether the daily check is on (the settings' "Look for updates daily").
    std::function<bool()> lookDaily;
    // Starts the new program once this one is gone, and quits.
    std::function<void(const QString& program)> relaunchApp;
    std::function<void(const QUrl& page)> openPage;
};

// Looks for a newer release and installs it: one shared object for the whole app. Main thread.
class Updater final : public QObject {
    Q_OBJECT

public:
    enum class Kind { available, failed, idle, checking, current, installing };
    struct State {
        Kind kind = Kind::idle;
        Release release; // for available
        QString text;    // for failed
        friend bool operator==(const State&, const State&) = default;
    };

    explicit Updater(UpdaterSetup setup = {}, QObject* parent = nullptr);
    ~Updater() override;
    static Updater& shared();

    const State& state() const { return state_; }
    // False for a build without a feed: nothing is ever asked.
    bool looksForUpdates() const { return setup_.feedBase.isValid() && !setup_.feedBase.isEmpty(); }
    // A check when the daily one is due; a newly found version is announced once.
    void checkIfDue();
    // Reads the feed now, unless a check or an install runs.
    void checkForUpdate();
    // Downloads the release, checks its signature and only then, off the main thread, puts it in
    // place; then restarts. A program that can't replace itself (canReplaceItself, checked
    // again just before the swap) opens the download page and stays available.
    void install();

Q_SIGNALS:
    void stateChanged();
    void found(const Release& release);
    // A short progress text of the download ("42 %").
    void progress(const QString& text);

private:
    void setState(State state);
    void fail(const QString& text);
    void check(bool announce);
    void openDownloadPage();
    void fetch(const QUrl& url, qint64 largest, std::chrono::milliseconds limit,
               std::function<void(std::optional<QByteArray>)> done, bool reportProgress);
    void installBytes(const Release& release, const QByteArray& file, const QByteArray& signature);

    UpdaterSetup setup_;
    QNetworkAccessManager* network_;
    QThreadPool* installer_; // the install's own thread, waited for when the updater goes
    State state_;
    std::optional<std::chrono::steady_clock::time_point> last_;
    std::optional<QString> told_;
};

} // namespace kestrove
