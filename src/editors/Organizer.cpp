/*
 * Sorts the loose files of a folder into groups by name and moves the chosen groups into
 * subfolders. classify() picks a group from the extension and the type database, makePlan()
 * collects and orders the matches, and organize() later works from that plan without listing the
 * folder again. Since time passes between the two, moveIntoGroup() looks at each file once more
 * before moving it. What it refuses ends up among the failures of the result, next to the moves
 * that worked.
 */
#include "editors/Organizer.h"

#include "core/Format.h"
#include "core/Texts.h"
#include "platform/files/Listing.h"
#include "tools/FileOperations.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
#include <vector>

namespace kestrove::Organizer {

namespace {

// The comparison is exact and case-sensitive, so the value has to be in lower case already.
bool oneOf(const QString& value, std::initializer_list<const char*> list)
{
    return std::any_of(list.begin(), list.end(), [&](const char* item) { return value == QLatin1String(item); });
}

// Archives by exact type: ODF, OOXML and EPUB files are zip archives inside, and the type
// database says so, but they are documents to the people who download them.
bool isArchive(const QMimeType& type)
{
    static const QSet<QString> archives{
        QStringLiteral("application/zip"),
        QStringLiteral("application/x-7z-compressed"),
        QStringLiteral("application/vnd.rar"),
        QStringLiteral("application/x-rar"),
        QStringLiteral("application/x-rar-compressed"),
        QStringLiteral("application/x-tar"),
        QStringLiteral("application/x-compressed-tar"),
        QStringLiteral("application/x-bzip-compressed-tar"),
        QStringLiteral("application/x-bzip2-compressed-tar"),
        QStringLiteral("application/x-xz-compressed-tar"),
        QStringLiteral("application/x-zstd-compressed-tar"),
        QStringLiteral("application/x-lzip-compressed-tar"),
        QStringLiteral("application/x-lzma-compressed-tar"),
        QStringLiteral("application/x-xz"),
        QStringLiteral("application/zstd"),
        QStringLiteral("application/x-zstd"),
        QStringLiteral("application/x-bzip"),
        QStringLiteral("application/x-bzip2"),
        QStringLiteral("application/gzip"),
        QStringLiteral("application/x-gzip"),
        QStringLiteral("application/x-lzip"),
    };
    // A type may be known by a listed name only through an alias, so both are looked up.
    // inherits() would let zip-based documents through.
    if (archives.contains(type.name())) return true;
    const QStringList aliases = type.aliases();
    return std::any_of(aliases.cbegin(), aliases.cend(), [](const QString& alias) { return archives.contains(alias); });
}

bool isSpreadsheetOrPresentation(const QMimeType& type)
{
    static const QStringList kinds{
        QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"),
        QStringLiteral("application/vnd.oasis.opendocument.presentation"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"),
        QStringLiteral("application/vnd.ms-excel"),
        QStringLiteral("application/vnd.ms-powerpoint"),
    };
    // inherits() accepts a listed type and the types derived from it, whereas isArchive() has to
    // stay exact.
    return std::any_of(kinds.cbegin(), kinds.cend(), [&](const QString& kind) { return type.inherits(kind); });
}

bool startsWithAny(const QString& name, std::initializer_list<const char16_t*> prefixes)
{
    // The prefixes are written in lower case and composed letters, so the name must be normalised
    // and lowered first, as classify() does.
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const char16_t* prefix) { return name.startsWith(QString::fromUtf16(prefix)); });
}

// Plain code-point order of the canonically composed names: case-sensitive, no locale.
bool codePointLess(const std::pair<QList<uint>, QString>& a, const std::pair<QList<uint>, QString>& b)
{
    // The keys are UCS-4 because UTF-16 order differs: U+1F600 begins with the unit D83D and would
    // sort before U+FF5E. The paths don't break ties.
    return a.first < b.first;
}

} // namespace

QString rawValue(Group group)
{
    switch (group) {
    case Group::screenshots: return QStringLiteral("Screenshots");
    case Group::images: return QStringLiteral("Images");
    case Group::pdfs: return QStringLiteral("PDFs");
    case Group::videos: return QStringLiteral("Videos");
    case Group::audio: return QStringLiteral("Audio");
    case Group::documents: return QStringLiteral("Documents");
    case Group::archives: return QStringLiteral("Archives");
    case Group::installers: return QStringLiteral("Installers");
    }
    // Reached only by a value outside the enum. With no default case, the compiler can warn when a
    // new group is left out.
    return {};
}

QString folderName(Group group)
{
    return localize(rawValue(group));
}

QString symbol(Group group)
{
    switch (group) {
    case Group::screenshots: return QStringLiteral("camera.viewfinder");
    case Group::images: return QStringLiteral("photo");
    case Group::pdfs: return QStringLiteral("doc.richtext");
    case Group::videos: return QStringLiteral("film");
    case Group::audio: return QStringLiteral("waveform");
    case Group::documents: return QStringLiteral("doc.text");
    case Group::archives: return QStringLiteral("archivebox");
    case Group::installers: return QStringLiteral("shippingbox");
    }
    return {};
}

std::optional<Group> classify(const QString& file)
{
    const QString fileName = QFileInfo(file).fileName();
    const QString name = fileName.normalized(QString::NormalizationForm_C).toLower();
    // The last dot counts: "a.tar.gz" gives "gz", "film.mp4.part" gives "part", and "name." ends
    // up with an empty extension just as "name" does.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A name that only begins with a dot has no extension.
    const QString ext = dot > 0 ? fileName.mid(dot + 1).toLower() : QString();

    if (oneOf(ext, {"download", "crdownload", "part", "partial", "opdownload"})) return std::nullopt;
    // Installers are settled by extension before a type is looked up, so the type the database
    // gives them plays no part.
    if (oneOf(ext, {"dmg", "pkg", "mpkg", "iso", "deb", "rpm", "appimage", "flatpak", "flatpakref", "snap", "run"}))
        return Group::installers;
    if (ext.isEmpty()) return std::nullopt;

    // By name only: the content is never read.
    static const QMimeDatabase database;
    // The whole name goes in, not `ext`, so that a double extension such as "a.tar.gz" can match
    // its own pattern.
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    const QString mime = type.name();
    // Images come before the text test: SVG is an image type that also inherits text/plain through
    // XML and would otherwise become a document.
    if (mime.startsWith(u"image/")) {
        return startsWithAny(name, {u"screenshot", u"screen shot", u"ekran resmi", u"ekran görüntüsü", u"cleanshot"})
                   ? Group::screenshots
                   : Group::images;
    }
    if (type.inherits(QStringLiteral("application/pdf"))) return Group::pdfs;
    if (mime.startsWith(u"video/")) return Group::videos;
    if (mime.startsWith(u"audio/")) return Group::audio;
    if (isArchive(type)) return Group::archives;
    // Inheriting text/plain brings in types named outside text/, such as shell scripts.
    if (mime.startsWith(u"text/") || type.inherits(QStringLiteral("text/plain")) || isSpreadsheetOrPresentation(type))
        return Group::documents;
    // The extension catches office and e-book files that the type tests pass over: a docx is
    // neither text nor a listed spreadsheet or presentation.
    if (oneOf(ext, {"doc", "docx", "xls", "xlsx", "ppt", "pptx", "pages", "numbers", "key", "odt", "epub"}))
        return Group::documents;
    return std::nullopt;
}

Plan makePlan(const QString& folder)
{
    const QString base = QDir(folder).absolutePath();
    // Indexed by the enum's value, so the groups must run from 0 without gaps and `allGroups` must
    // hold every one of them.
    std::array<std::vector<std::pair<QList<uint>, QString>>, allGroups.size()> byGroup;
    for (const platform::ListedItem& item : platform::listFolder(base)) {
        if (!item.regularFile || item.name.startsWith(u'.')) continue;
        const std::optional<Group> group = classify(item.name);
        if (!group) continue;
        // The composed name is only the sort key. The path keeps the name as it was listed, since
        // a file system may treat the two spellings as different files.
        byGroup[static_cast<size_t>(*group)].emplace_back(item.name.normalized(QString::NormalizationForm_C).toUcs4(),
                                                          base + u'/' + item.name);
    }
    Plan plan;
    // `allGroups` sets the order of the plan, and a group without files gets no entry, hence no
    // row and no folder.
    for (Group group : allGroups) {
        auto& files = byGroup[static_cast<size_t>(group)];
        if (files.empty()) continue;
        // Names that are equal once composed keep the order in which they were listed.
        std::stable_sort(files.begin(), files.end(), codePointLess);
        PlanEntry entry{group, {}};
        entry.files.reserve(static_cast<qsizetype>(files.size()));
        for (const auto& file : files) entry.files << file.second;
        plan << entry;
    }
    return plan;
}

std::optional<Move> moveIntoGroup(const QString& file, const QString& groupFolder)
{
    const QFileInfo now(file);
    // exists() follows links, so it is false for a link whose target is missing. The isSymLink()
    // test sends such a link to the second error instead of calling it gone.
    if (!now.exists() && !now.isSymLink()) throw ToolError(format(localize("%@ is gone"), now.fileName()));
    // isFile() is also true for a link to a file, so links need their own test.
    if (now.isSymLink() || !now.isFile())
        throw ToolError(format(localize("%@ changed and was left in place"), now.fileName()));
    return moveInto(file, groupFolder);
}

JobResult organize(const QString& folder, const Plan& plan, const QSet<Group>& chosen)
{
    JobResult result;
    const QString base = QDir(folder).absolutePath();
    for (const PlanEntry& entry : plan) {
        if (!chosen.contains(entry.group)) continue;
        const QString target = base + u'/' + folderName(entry.group);
        const QFileInfo existing(target);
        // A link of this name goes to mkdir too, which fails because the name is taken, so files
        // aren't moved through a link to another place.
        if (!existing.exists() || existing.isSymLink()) {
            if (!QDir().mkdir(target)) {
                // A plain file of that name, or a folder that can't be written: the run ends here.
                result.failures << format(localize("%@ couldn't be made"), folderName(entry.group));
                return result;
            }
            // Noted before the moves, so the folder stays listed even when every move into it
            // fails.
            result.createdFolders << target;
        } else if (!existing.isDir()) {
            // Something other than a folder, such as a plain file, holds the name. The moves of
            // earlier groups stay in the returned result.
            result.failures << format(localize("%@ couldn't be made"), folderName(entry.group));
            return result;
        }
        // A file that moveIntoGroup() refuses by throwing becomes a failure here, and the
        // remaining groups still get their turn.
        const JobResult moved =
            applyEach(entry.files, [&target](const QString& file) { return moveIntoGroup(file, target); });
        result.moves << moved.moves;
        result.failures << moved.failures;
    }
    return result;
}

} // namespace kestrove::Organizer
