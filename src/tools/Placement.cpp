/*
 * Names finished results and moves them from the temporary folder to where the user will find
 * them. placeResult takes the stem from the original and the extension from the temporary file,
 * then tries folders in order until a move succeeds. It uses up the temporary item either way:
 * moved on success, removed before it throws. keepIfSmaller puts a size test in front of it.
 */
#include "tools/Placement.h"

#include "core/Texts.h"
#include "platform/files/FileSystem.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <sys/stat.h>

namespace kestrove {

FileName splitFileName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // "archive.tar.gz" splits at the last dot into "archive.tar" and "gz". A name whose only dot
    // comes first, such as ".profile", is all stem.
    if (dot <= 0) return {name, {}};
    return {name.left(dot), name.mid(dot + 1)};
}

QString fittingName(const QString& stem, const QString& tail)
{
    // The limit counts encoded bytes, not characters, and the tail is kept whole, so the stem
    // gives way. A tail that fills the limit alone leaves nothing to cut, and the name is returned
    // as it is.
    const qsizetype room = kMaxNameBytes - QFile::encodeName(tail).size();
    if (QFile::encodeName(stem + tail).size() <= kMaxNameBytes || room <= 0) return stem + tail;
    // Cutting at grapheme boundaries keeps an accent or a joined emoji from being split. With room
    // for 5 bytes in UTF-8, "aééé" (1 + 2 + 2 + 2) is cut to "aéé".
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, stem);
    qsizetype cut = 0;
    for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
        if (QFile::encodeName(stem.left(next)).size() > room) break;
        cut = next;
    }
    return stem.left(cut) + tail;
}

QString tempURL(const JobContext& ctx, const QString& extension)
{
    QString name = QStringLiteral("kestrove-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!extension.isEmpty()) name += u'.' + extension;
    return ctx.temporaryFolder + u'/' + name;
}

QString inboxFolder(const QString& temporaryFolder)
{
    return temporaryFolder + QStringLiteral("/kestrove-inbox");
}

bool isTemporaryDrop(const QString& path, const QString& temporaryFolder)
{
    const QString inbox = QFileInfo(inboxFolder(temporaryFolder)).canonicalFilePath();
    if (inbox.isEmpty()) return false;
    QString resolved = QFileInfo(path).canonicalFilePath();
    // A drop that no longer exists has no canonical path, so its cleaned absolute path is compared
    // instead.
    if (resolved.isEmpty()) resolved = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The slash keeps a sibling folder whose name merely begins like the inbox from matching.
    return resolved.startsWith(inbox + u'/');
}

QString placeResult(const JobContext& ctx, const QString& temp, const QString& original, const QString& suffix)
{
    const QFileInfo source(original);
    const QString stem = splitFileName(source.fileName()).stem;
    const QString extension = splitFileName(QFileInfo(temp).fileName()).extension;

    QStringList folders;
    // A set output folder is the only candidate; if it fails, the other folders aren't tried.
    if (ctx.outputFolder) {
        folders << *ctx.outputFolder;
    } else {
        if (ctx.savingFolder) folders << *ctx.savingFolder;
        // A dropped temporary file has no place of the user's own beside it, so its folder is left
        // out.
        if (!isTemporaryDrop(original, ctx.temporaryFolder)) folders << source.absolutePath();
        folders << ctx.downloadsFolder;
    }

    // For "photo.jpg" with " cropped", counter 1 gives "photo cropped.jpg" and 2 gives "photo
    // cropped 2.jpg". Past 999 the name is empty.
    const auto nameFor = [&](int counter) {
        if (counter > 999) return QString();
        QString tail = counter == 1 ? suffix : suffix + u' ' + QString::number(counter);
        if (!extension.isEmpty()) tail += u'.' + extension;
        return fittingName(stem, tail);
    };
    QStringList tried;
    for (const QString& folder : folders) {
        // A stored folder that is not absolute is no folder at all.
        if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) continue;
        const QString clean = QDir::cleanPath(folder);
        if (tried.contains(clean)) continue;
        tried << clean;
        // The last resort must exist: a desktop without a Downloads folder yet gets one.
        if (!ctx.outputFolder && folder == ctx.downloadsFolder) QDir().mkpath(clean);
        const platform::Placed placed = platform::moveToFreeName(temp, clean, nameFor);
        if (placed.outcome == platform::MoveOutcome::moved) return placed.path;
    }
    platform::removeTree(temp);
    throw ToolError(localize("The result couldn't be saved"));
}

QString keepIfSmaller(const JobContext& ctx, const QString& temp, const QString& original)
{
    const qint64 now = fileSize(temp);
    const qint64 old = fileSize(original);
    // The result must be more than 3 percent smaller: against 1,000,000 bytes, 969,999 is kept and
    // 970,000 isn't. An empty or absent result fails the first test.
    if (now > 0 && static_cast<double>(now) < static_cast<double>(old) * 0.97)
        return placeResult(ctx, temp, original, QStringLiteral(" compressed"));
    platform::removeTree(temp);
    throw ToolError::nothingToDo(NothingToDo::alreadySmall);
}

qint64 fileSize(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // stat follows links; lstat steps in for a link whose target is gone and gives the link's own
    // size.
    if (::stat(name.constData(), &st) != 0 && ::lstat(name.constData(), &st) != 0) return 0;
    return static_cast<qint64>(st.st_size);
}

qint64 resultSize(const QString& path)
{
    if (!QFileInfo(path).isDir() || QFileInfo(path).isSymLink()) return fileSize(path);
    qint64 total = 0;
    QDirIterator items(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (items.hasNext()) {
        const QFileInfo item(items.next());
        // Links inside the folder are skipped, so files elsewhere don't add to the total.
        if (!item.isSymLink()) total += item.size();
    }
    return total;
}

} // namespace kestrove
