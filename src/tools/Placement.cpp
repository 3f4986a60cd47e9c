#include "tools/Placement.h"

#include "core/Texts.h"
#include "platform/FileSystem.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sys/stat.h>

namespace kestrove {

namespace {

void removeQuietly(const QString& path)
{
    QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) QDir(path).removeRecursively();
    else QFile::remove(path);
}

} // namespace

QString tempURL(const JobContext& ctx, const QString& extension)
{
    QString name = QStringLiteral("kestrove-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!extension.isEmpty()) name += u'.' + extension;
    return ctx.temporaryFolder + u'/' + name;
}

QString inboxFolder(const QString& temporaryFolder) { return temporaryFolder + QStringLiteral("/kestrove-inbox"); }

bool isTemporaryDrop(const QString& path, const QString& temporaryFolder)
{
    const QString inbox = QFileInfo(inboxFolder(temporaryFolder)).canonicalFilePath();
    if (inbox.isEmpty()) return false;
    QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty()) resolved = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return resolved.startsWith(inbox + u'/');
}

QString placeResult(const JobContext& ctx, const QString& temp, const QString& original, const QString& suffix)
{
    const QFileInfo source(original);
    const QString base = source.completeBaseName().isEmpty() ? source.fileName() + suffix
                                                             : source.completeBaseName() + suffix;
    const QString extension = QFileInfo(temp).suffix();

    QStringList folders;
    if (ctx.outputFolder) {
        folders << *ctx.outputFolder;
    } else {
        // A stored folder that is not absolute is no folder at all.
        if (ctx.savingFolder && QDir::isAbsolutePath(*ctx.savingFolder)) folders << *ctx.savingFolder;
        if (!isTemporaryDrop(original, ctx.temporaryFolder)) folders << source.absolutePath();
        folders << ctx.downloadsFolder;
    }

    for (const QString& folder : folders) {
        if (folder.isEmpty()) continue;
        for (int counter = 1; counter <= 999; ++counter) {
            QString name = counter == 1 ? base : base + u' ' + QString::number(counter);
            if (!extension.isEmpty()) name += u'.' + extension;
            const QString target = QDir(folder).filePath(name);
            const auto outcome = platform::moveNoReplace(temp, target);
            if (outcome == platform::MoveOutcome::moved) return target;
            if (outcome == platform::MoveOutcome::failed) break;
        }
    }
    removeQuietly(temp);
    throw ToolError(localize("The result couldn't be saved"));
}

QString keepIfSmaller(const JobContext& ctx, const QString& temp, const QString& original)
{
    const qint64 now = fileSize(temp);
    const qint64 old = fileSize(original);
    if (now > 0 && static_cast<double>(now) < static_cast<double>(old) * 0.97)
        return placeResult(ctx, temp, original, QStringLiteral(" compressed"));
    removeQuietly(temp);
    throw ToolError(localize("Already as small as it gets"));
}

qint64 fileSize(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return static_cast<qint64>(st.st_size);
}

} // namespace kestrove
