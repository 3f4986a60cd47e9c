/*
 * Looks for a newer release, downloads it and puts it in the place of the running program. check
 * fetches the feed and lets acceptRelease decide; install fetches the file and then its signature,
 * and installBytes passes both to installRelease on a worker thread. state_ keeps the order: no
 * check starts during another check or an install, and an install starts only from an available
 * release. The worker reports back in an InstallOutcome, which the main thread turns into a
 * relaunch, a failed state or the download page.
 */
#include "settings/Updater.h"

#include "core/Format.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/crypto/Signatures.h"
#include "platform/files/FileSystem.h"
#include "platform/files/Replace.h"
#include "platform/files/Unpack.h"
#include "platform/system/SystemVersion.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace kestrove {

namespace {

QString feedFailure()
{
    return localize("Couldn't look for updates. Try again later.");
}
QString notDownloaded()
{
    return localize("The update couldn't be downloaded");
}
QString notOpened()
{
    return localize("The update couldn't be opened");
}
QString notSigned()
{
    return localize("The update isn't signed by Kestrove, so it wasn't installed");
}

// Goes by the ending alone and ignores case, so App-2.1.TAR.GZ counts and App-2.1.zip does not.
bool isTarball(const QString& path)
{
    const QString name = path.toLower();
    for (const char* end : {".tar.gz", ".tgz", ".tar.xz", ".tar.zst", ".tar.bz2", ".tar"})
        if (name.endsWith(QLatin1String(end))) return true;
    return false;
}

// Compares plain prefixes, so the path must be absolute with its links resolved, as
// canReplaceItself passes it. The closing slash keeps /optional from matching /opt/; "/lib" has
// none and so covers /lib64 too.
bool isSystemPlace(const QString& path)
{
    for (const char* prefix : {"/usr/", "/opt/", "/snap/", "/bin/", "/sbin/", "/lib", "/var/", "/etc/", "/nix/"})
        if (path.startsWith(QLatin1String(prefix))) return true;
    return false;
}

// Write permission alone can come from a group or from everyone, so the folder must also belong to
// the user who runs the app. stat follows links, so the target is what counts.
bool ownWritableFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    return ::stat(name.constData(), &st) == 0 && st.st_uid == ::getuid() && ::access(name.constData(), W_OK) == 0;
}

// A signature file holds the 64 bytes themselves or their base64 text.
QByteArray signatureBytes(const QByteArray& file)
{
    // The length tells the two forms apart: 64 bytes take 88 characters in base64, so the text of
    // a full signature is not mistaken for the raw bytes.
    if (file.size() == 64) return file;
    return QByteArray::fromBase64(file.trimmed());
}

// What a release folder says about itself. The paths in files are relative to that folder, and
// they serve twice: holdsOnly finds foreign entries with them, removeRelease knows from them what
// to delete.
struct ReleaseMarker {
    QString app;
    QString version;
    QSet<QString> files;
};

std::optional<ReleaseMarker> readMarker(const QString& folder)
{
    QFile file(folder + u'/' + QLatin1String(releaseMarkerName));
    // A link is refused, so the marker has to lie in the folder itself. The size limit, 4 << 20
    // bytes or 4 MiB, is tested before readAll brings the content into memory.
    if (QFileInfo(file.fileName()).isSymLink() || !file.open(QIODevice::ReadOnly) || file.size() > (4 << 20))
        return std::nullopt;
    // Broken JSON gives an empty object here, which the type checks below then refuse.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonValue app = object.value(QStringLiteral("app")), version = object.value(QStringLiteral("version"));
    const QJsonValue files = object.value(QStringLiteral("files"));
    if (!app.isString() || !version.isString() || !files.isArray()) return std::nullopt;
    ReleaseMarker marker{app.toString(), version.toString(), {}};
    for (const QJsonValue& name : files.toArray()) {
        // One bad name spoils the whole marker, since a list with gaps no longer says what the
        // release brought.
        if (!name.isString()) return std::nullopt;
        // Brings names into the form relativeFilePath gives in holdsOnly: ./bin//app becomes
        // bin/app.
        marker.files.insert(QDir::cleanPath(name.toString()));
    }
    return marker;
}

// Every entry under the folder, links not followed, is one the marker lists.
bool holdsOnly(const QString& folder, const ReleaseMarker& marker)
{
    const QDir root(folder);
    // Hidden entries and broken links are visited too, so neither slips by unlisted. Folders and
    // the marker file are entries as well, so a marker has to list them. A listed name that is
    // absent does no harm.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (!marker.files.contains(root.relativeFilePath(it.next()))) return false;
    return true;
}

// Removes what a release brought, entry by entry, deepest first; anything else found there
// stays where it is, and so does the folder that holds it.
void removeRelease(const QString& folder, const ReleaseMarker& marker)
{
    QStringList names(marker.files.begin(), marker.files.end());
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        // More slashes means deeper: lib/qt/a.so goes before lib/qt, and that before lib. rmdir
        // works only on an empty folder, so the other order would leave the folders behind.
        const qsizetype da = a.count(u'/'), db = b.count(u'/');
        return da != db ? da > db : a > b;
    });
    const auto isFolder = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    for (const QString& name : names) {
        const QStringList parts = name.split(u'/');
        // An empty, absolute or upward name could reach the folder itself or something outside it.
        // cleanPath keeps a leading "..", so that has to be tested here.
        if (name.isEmpty() || name.startsWith(u'/') || parts.contains(QStringLiteral(".."))) continue;
        // Never through a link: only what lies in the folder itself goes.
        QString parent = folder;
        bool inside = true;
        // Tests the parents, not the entry: for lib/qt/a.so first folder/lib, then folder/lib/qt,
        // stopping at the first that is no real folder. lstat does not follow links, so a link
        // among the parents ends the walk.
        for (qsizetype i = 0; inside && i + 1 < parts.size(); ++i) inside = isFolder(parent += u'/' + parts[i]);
        if (!inside) continue;
        const QByteArray path = QFile::encodeName(folder + u'/' + name);
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0) continue;
        // The results are ignored on purpose of the rule above: rmdir fails on a folder that still
        // holds something, and so a file the release did not bring keeps its folder.
        if (S_ISDIR(st.st_mode))
            ::rmdir(path.constData());
        else
            ::unlink(path.constData());
    }
    ::rmdir(QFile::encodeName(folder).constData());
}

void relaunchApp(const QString& program)
{
    // The new program starts once this one has gone, so that it finds no other run of itself.
    // Its path goes in as an argument, never into the script's text.
    QProcess::startDetached(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"),
                             QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\""),
                             QStringLiteral("sh"), QString::number(QCoreApplication::applicationPid()), program});
    // quit only asks the event loop to end, so the process lives on for a moment. The shell waits
    // for that with kill -0, which sends no signal and only tests whether the process exists.
    QCoreApplication::quit();
}

} // namespace

// All or nothing: a version or url that is missing or of the wrong type gives none, not a
// half-filled release. Whether the release suits this app and system is left to acceptRelease.
std::optional<Release> decodeRelease(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    const QJsonValue url = object.value(QStringLiteral("url"));
    if (!version.isString() || !url.isString()) return std::nullopt;
    const QUrl address(url.toString(), QUrl::StrictMode);
    if (!address.isValid()) return std::nullopt;
    Release release{version.toString(), address, std::nullopt};
    // May be left out or null. Any other type, such as the number 12, refuses the release, because
    // a requirement that cannot be read cannot be checked.
    const QJsonValue minimum = object.value(QStringLiteral("minimum"));
    if (minimum.isString())
        release.minimum = minimum.toString();
    else if (!minimum.isUndefined() && !minimum.isNull())
        return std::nullopt;
    return release;
}

// Walks both texts together, taking runs of digits as numbers and other characters one by one.
// 2.10 is above 2.9 because its last run is longer; 1.02 equals 1.2; 1.2.0 is above 1.2, since a
// text that goes on after the other ends counts as greater.
int compareVersions(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            // Compared by value without overflow: leading zeros off, then length, then digits.
            QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
            while (x.size() > 1 && x.front() == u'0') x = x.mid(1);
            while (y.size() > 1 && y.front() == u'0') y = y.mid(1);
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y); c != 0) return c < 0 ? -1 : 1;
            // The runs may differ in length though their values are equal, as 02 and 2 do, so each
            // index jumps to the end of its own run.
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::optional<Release> acceptRelease(const QByteArray& body, const QString& current, const QString& system,
                                     const QUrl& feedBase)
{
    const std::optional<Release> release = decodeRelease(body);
    if (!release) return std::nullopt;
    static const QRegularExpression plain(QStringLiteral("^\\d+(\\.\\d+)*$"));
    // Only numbers joined by dots pass: 2.1 does, v2.1 and 2.1-beta do not.
    if (!plain.match(release->version).hasMatch()) return std::nullopt;
    if (release->url.scheme() != QStringLiteral("https")) return std::nullopt;
    // The hosts must be equal, so a subdomain of the feed's host is refused as well.
    if (release->url.host() != feedBase.host()) return std::nullopt;
    if (!release->url.userName().isEmpty()) return std::nullopt;
    // An equal version is refused too, or the app would offer itself again after each update.
    if (compareVersions(release->version, current) <= 0) return std::nullopt;
    // A release that names no minimum gets 0, which is below a system version such as 2.35. With a
    // minimum of 2.38 that system is not offered the release, and check reports the current state,
    // not a failure.
    if (compareVersions(release->minimum.value_or(QStringLiteral("0")), system) > 0) return std::nullopt;
    return release;
}

QString currentVersion()
{
    return QStringLiteral(KESTROVE_VERSION);
}

QUrl releaseFeedBase()
{
    const QUrl base(QStringLiteral(KESTROVE_RELEASE_FEED));
    // Only an https base is ever asked.
    return base.scheme() == QStringLiteral("https") ? base : QUrl();
}

QByteArray releasePublicKey()
{
    return QByteArray::fromHex(KESTROVE_RELEASE_KEY);
}

InstalledProgram installedProgram()
{
    // The AppImage runtime sets this to the path of the image file. The program itself then runs
    // from a temporary mount, so applicationFilePath would name something that cannot be replaced.
    const QString image = qEnvironmentVariable("APPIMAGE");
    if (!image.isEmpty()) return {InstalledProgram::Kind::appImage, image, image};
    const QString program = QCoreApplication::applicationFilePath();
    return {InstalledProgram::Kind::folder, program, QFileInfo(program).absolutePath()};
}

// A file the user has added, or a marker of another version, makes this false, and the folder is
// then not swapped. canReplaceItself asks before the download, installRelease again just before
// the swap.
bool isOwnRelease(const QString& folder, const QString& version)
{
    const std::optional<ReleaseMarker> marker = readMarker(folder);
    return marker && marker->app == QStringLiteral("Kestrove") && marker->version == version &&
           holdsOnly(folder, *marker);
}

bool canReplaceItself(const InstalledProgram& program, const QString& version)
{
    // Links are resolved first, so a link in the home folder that leads into /usr/ is judged by
    // its target. The result is empty when nothing exists at the path.
    const QString replaced = QFileInfo(program.replace).canonicalFilePath();
    if (replaced.isEmpty() || isSystemPlace(replaced)) return false;
    // Swapping changes names in the parent folder, so that one has to be the user's own and
    // writable, besides the thing replaced.
    const QString holder = QFileInfo(replaced).absolutePath();
    if (!ownWritableFolder(holder) || ::access(QFile::encodeName(replaced).constData(), W_OK) != 0) return false;
    // An image is a single file with nothing of the user's inside. A folder could hold other
    // files, so it has to match its marker first.
    return program.kind == InstalledProgram::Kind::appImage || isOwnRelease(replaced, version);
}

Updater::Updater(UpdaterSetup setup, QObject* parent)
    : QObject(parent),
      setup_(std::move(setup)),
      network_(new QNetworkAccessManager(this)),
      installer_(new QThreadPool(this))
{
    installer_->setMaxThreadCount(1);
    // Only what the setup leaves empty is filled in, so a caller can supply its own system
    // version, daily switch, relaunch and page opener.
    if (setup_.system.isEmpty()) setup_.system = platform::libcVersion();
    if (!setup_.lookDaily) setup_.lookDaily = [] { return Settings::shared().prefs().updates; };
    if (!setup_.relaunchApp) setup_.relaunchApp = relaunchApp;
    if (!setup_.openPage) setup_.openPage = [](const QUrl& page) { QDesktopServices::openUrl(page); };
}

Updater::~Updater() = default;

Updater& Updater::shared()
{
    // Made on first use with the application object as its parent, so the application must exist
    // before the first call.
    static Updater* updater = new Updater(UpdaterSetup{}, QCoreApplication::instance());
    return *updater;
}

void Updater::setState(State state)
{
    // Stored before the signal, so that a listener reading the state sees the new one.
    state_ = std::move(state);
    Q_EMIT stateChanged();
}

void Updater::fail(const QString& text)
{
    setState({Kind::failed, {}, text});
}

void Updater::checkIfDue()
{
    if (!looksForUpdates() || !setup_.lookDaily()) return;
    // last_ is set only after a readable feed, so a failed check does not use up the day. 86000
    // seconds is 400 short of a day, which lets a daily call that comes slightly early still pass.
    // steady_clock does not jump when the wall clock is set.
    if (last_ && std::chrono::steady_clock::now() - *last_ <= std::chrono::seconds(86000)) return;
    check(true);
}

void Updater::checkForUpdate()
{
    check(false);
}

// Only the check a due call starts may announce what it finds; a due call that finds a check
// under way leaves nothing behind.
void Updater::check(bool announce)
{
    // A call during a check or an install is dropped, not queued.
    if (!looksForUpdates() || state_.kind == Kind::checking || state_.kind == Kind::installing) return;
    setState({Kind::checking, {}, {}});
    QUrl feed = setup_.feedBase;
    // cleanPath folds the double slash of a base that ends in one: /app/ gives
    // /app/download/version.json.
    feed.setPath(QDir::cleanPath(feed.path() + QStringLiteral("/download/version.json")));
    fetch(
        feed, 64 * 1024, setup_.feedTime,
        [this, announce](std::optional<QByteArray> body) {
            // An unreadable feed is a failure. A readable one that acceptRelease refuses only
            // means that nothing newer fits, and ends in the current state below.
            if (!body || !decodeRelease(*body)) return fail(feedFailure());
            last_ = std::chrono::steady_clock::now();
            if (const std::optional<Release> release =
                    acceptRelease(*body, setup_.current, setup_.system, setup_.feedBase)) {
                setState({Kind::available, *release, {}});
                // told_ remembers the version last announced, so due checks speak of 2.1 once and
                // again only for another version. A check the user started does not set it, so a
                // later due one can still announce.
                if (announce && told_ != release->version) {
                    told_ = release->version;
                    Q_EMIT found(*release);
                }
            } else {
                setState({Kind::current, {}, {}});
            }
        },
        false);
}

// Fetches one body into memory. done gets it only when the status is 200, no error came, the size
// limit held and the length fits; otherwise it gets none.
void Updater::fetch(const QUrl& url, qint64 largest, std::chrono::milliseconds limit,
                    std::function<void(std::optional<QByteArray>)> done, bool reportProgress)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    // A redirect may only stay on https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Two limits of the same length: this one ends a transfer in which nothing moves for that
    // long, while the deadline below ends it after that time in all, even if bytes keep trickling
    // in.
    request.setTransferTimeout(int(limit.count()));
    QNetworkReply* reply = network_->get(request);
    // The handlers run after fetch has returned, so they share ownership of the body and the flag.
    auto body = std::make_shared<QByteArray>();
    auto tooBig = std::make_shared<bool>(false);
    // A child of the reply, so it goes with it and cannot fire for a reply that no longer exists.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(limit);
    connect(reply, &QNetworkReply::readyRead, reply, [this, reply, body, tooBig, largest, reportProgress] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // The announced length stops a large body early; the count of received bytes covers a
        // server that announces none, read here as 0, or too little. Both are tested before the
        // append, so this handler does not grow the body past the limit.
        if (announced > largest || body->size() + reply->bytesAvailable() > largest) {
            *tooBig = true;
            // abort leads to the finished handler, which calls done with none. The flag is set
            // first because finished may come during this very call.
            reply->abort();
            return;
        }
        body->append(reply->readAll());
        if (reportProgress && announced > 0)
            Q_EMIT progress(format(localize("%d %%"), int(body->size() * 100 / announced)));
    });
    connect(reply, &QNetworkReply::finished, this, [reply, body, tooBig, done = std::move(done)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (!*tooBig) body->append(reply->readAll());
        // A connection that closes early may look like a normal end, so 900 bytes of an announced
        // 1000 are refused. Without an announced length there is nothing to compare, and the body
        // counts as whole.
        const bool whole = announced <= 0 || body->size() == announced;
        if (*tooBig || reply->error() != QNetworkReply::NoError || status != 200 || !whole) return done(std::nullopt);
        done(*body);
    });
}

namespace {

// Everything is held by value, because another thread reads it while the updater goes on.
struct InstallJob {
    InstalledProgram program;
    QString version; // the one the feed announced
    QString current;
    QByteArray file;
    QByteArray signature;
    QByteArray publicKey;
    platform::UnpackLimits limits;
};

// One of three endings: relaunch is set on success, error holds the text of a failure, notOwn
// stands alone with both texts empty.
struct InstallOutcome {
    QString relaunch;    // the new program, once in place
    QString error;       // the text of the failed state
    bool notOwn = false; // the folder stopped being the app's own: the download page instead
};

InstallOutcome failed(const QString& text)
{
    return {{}, text, false};
}

// Writes, checks and puts in place the downloaded release. Runs off the main thread and touches
// nothing of the updater.
InstallOutcome installRelease(const InstallJob& job)
{
    // Nothing of the download is written, unpacked, made executable or run before this holds:
    // signed by the maker as the announced version, which is newer than this one.
    if (compareVersions(job.version, job.current) <= 0 ||
        !platform::verifyRelease(job.file, job.version, signatureBytes(job.signature), job.publicKey))
        return failed(notSigned());

    const InstalledProgram& program = job.program;
    // The new release is staged in the target's own parent folder, since a rename works only
    // within one file system. The random part of the name keeps it apart from whatever else lies
    // there.
    const auto stagedBeside = [](const QString& path) {
        return QFileInfo(path).absolutePath() + QStringLiteral("/.kestrove-update-") +
               QUuid::createUuid().toString(QUuid::WithoutBraces);
    };
    QString error;
    if (program.kind == InstalledProgram::Kind::appImage) {
        const QString staged = stagedBeside(program.replace);
        QFile out(staged);
        // NewOnly refuses a name that exists, and a short write, as on a full disk, counts as
        // failure. flush empties Qt's buffer before fsync sends the data to disk, so the image is
        // stored before it takes the old one's name.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(job.file) != job.file.size() ||
            !out.flush() || ::fsync(out.handle()) != 0 ||
            !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther)) {
            out.close();
            QFile::remove(staged);
            return failed(notOpened());
        }
        out.close();
        if (!platform::replaceWith(staged, program.replace, &error)) {
            QFile::remove(staged);
            return failed(error);
        }
        return {program.replace, {}, false};
    }

    // A tarball: its release folder is unpacked beside the program's, checked, then swapped
    // with it in one step. The folder itself, never a link to it, takes part in the swap.
    const QString replace = QFileInfo(program.replace).canonicalFilePath();
    if (replace.isEmpty()) return failed(notOpened());
    const QString staged = stagedBeside(replace);
    const QString archive = staged + QStringLiteral(".archive");
    {
        // The enclosing block closes the file, which writes out what Qt still buffers, before
        // unpackTarball opens it by name.
        QFile out(archive);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(job.file) != job.file.size()) {
            QFile::remove(archive);
            return failed(notOpened());
        }
    }
    // mkdir fails when the name is taken, so unpacking starts in an empty folder.
    const bool unpacked = QDir().mkdir(staged) && platform::unpackTarball(archive, staged, job.limits, &error);
    QFile::remove(archive);
    // For use before the swap only, while the staging folder holds nothing but the download.
    // Afterwards the old release lies in there, and removing the tree would take the user's files
    // with it.
    const auto refuse = [&staged](const QString& text) {
        platform::removeTree(staged);
        return failed(text);
    };
    if (!unpacked) return refuse(notOpened());
    const QStringList top =
        QDir(staged).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // For an empty archive value(0) gives an empty string instead of reading past the list, and
    // the size test below then refuses it.
    const QString fresh = staged + u'/' + top.value(0);
    if (top.size() != 1 || !QFileInfo(fresh).isDir() || QFileInfo(fresh).isSymLink()) return refuse(notOpened());
    const std::optional<ReleaseMarker> marker = readMarker(fresh);
    if (!marker || marker->app != QStringLiteral("Kestrove") || !holdsOnly(fresh, *marker)) return refuse(notOpened());
    // After the swap this marker is what isOwnRelease compares with the running version, so it has
    // to name the release that was announced.
    if (marker->version != job.version) return refuse(notSigned());
    // The new program must carry the file name of the running one, so its path stays the same
    // across the update.
    const QString name = QFileInfo(program.path).fileName();
    const QFileInfo newProgram(fresh + u'/' + name);
    if (!newProgram.isFile() || newProgram.isSymLink() || !newProgram.isExecutable()) return refuse(notOpened());

    // Checked again just before the swap: the user may have put something into the folder since.
    const std::optional<ReleaseMarker> old = readMarker(replace);
    if (!old || !isOwnRelease(replace, job.current)) {
        platform::removeTree(staged);
        return {{}, {}, true};
    }
    // Up to this call the installed folder has only been read, so each refusal above leaves it as
    // it was.
    if (!platform::exchangePaths(fresh, replace, &error)) return refuse(error);
    // The old release now lies at `fresh`: only what it brought goes. Should anything else have
    // come into it after all, it is kept beside the program under a name that says so.
    removeRelease(fresh, *old);
    // For ~/apps/App at 2.0 the leftovers move to ~/apps/App (left from 2.0). The staging folder
    // is then empty and rmdir can remove it; should the rename fail, rmdir fails too and the
    // leftovers stay.
    if (QFileInfo::exists(fresh))
        ::rename(QFile::encodeName(fresh).constData(),
                 QFile::encodeName(replace + QStringLiteral(" (left from ") + job.current + u')').constData());
    ::rmdir(QFile::encodeName(staged).constData());
    return {replace + u'/' + name, {}, false};
}

} // namespace

void Updater::openDownloadPage()
{
    QUrl page = setup_.feedBase;
    // cleanPath drops a slash at the end, so it is added afterwards: /app gives /app/download/.
    page.setPath(QDir::cleanPath(page.path() + QStringLiteral("/download")) + u'/');
    setup_.openPage(page);
}

void Updater::install()
{
    if (state_.kind != Kind::available) return;
    // A copy, because setState below replaces the state that holds it.
    const Release release = state_.release;
    // The state stays available here, so the user can ask again after the page has opened.
    if (!canReplaceItself(setup_.program, setup_.current)) return openDownloadPage();
    // The download has to be of the kind that is installed, as an image file cannot take the place
    // of a folder. This is known from the address, before anything is fetched.
    const bool kindFits = setup_.program.kind == InstalledProgram::Kind::appImage
                              ? release.url.path().endsWith(QStringLiteral(".AppImage"), Qt::CaseInsensitive)
                              : isTarball(release.url.path());
    if (!kindFits) return fail(notOpened());
    setState({Kind::installing, {}, {}});
    QUrl signatureUrl = release.url;
    // Only the path grows, App.AppImage to App.AppImage.sig, so a query in the address is kept.
    signatureUrl.setPath(release.url.path() + QStringLiteral(".sig"));
    fetch(
        release.url, setup_.largestDownload, setup_.downloadTime,
        [this, release, signatureUrl](std::optional<QByteArray> file) {
            if (!file) return fail(notDownloaded());
            // Asked for only once the file is complete. The state remains installing through both
            // downloads, which holds off a second install and any check.
            fetch(
                signatureUrl, 4096, setup_.feedTime,
                [this, release, file](std::optional<QByteArray> signature) {
                    if (!signature) return fail(notDownloaded());
                    installBytes(release, *file, *signature);
                },
                false);
        },
        true);
}

void Updater::installBytes(const Release& release, const QByteArray& file, const QByteArray& signature)
{
    InstallJob job{setup_.program,
                   release.version,
                   setup_.current,
                   file,
                   signature,
                   setup_.publicKey,
                   platform::UnpackLimits{setup_.largestUnpacked, setup_.mostUnpackedEntries}};
    auto* watcher = new QFutureWatcher<InstallOutcome>(this);
    // Connected before setFuture, so that a quick finish is not missed. The updater is the
    // context, so the handler runs on its thread and the worker sets no state.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, release] {
        watcher->deleteLater();
        const InstallOutcome outcome = watcher->result();
        if (outcome.notOwn) {
            // The release is still on offer, so its state comes back before the page opens;
            // otherwise the updater would stay in installing.
            setState({Kind::available, release, {}});
            return openDownloadPage();
        }
        // A platform call may fail without giving a text, and an outcome with neither text nor
        // path counts as a failure too; both get the general message.
        if (!outcome.error.isEmpty() || outcome.relaunch.isEmpty())
            return fail(outcome.error.isEmpty() ? notOpened() : outcome.error);
        setup_.relaunchApp(outcome.relaunch);
    });
    // A thread of the updater's own: the shared pool may be full of jobs that wait.
    watcher->setFuture(QtConcurrent::run(installer_, installRelease, std::move(job)));
}

} // namespace kestrove
