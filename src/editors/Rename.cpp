#include "editors/Rename.h"

#include "core/Texts.h"
#include "platform/PlatformError.h"
#include "platform/files/FileSystem.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestrove {

QString cleanedName(const QString& typed)
{
    qsizetype start = 0;
    qsizetype end = typed.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(typed.at(start))) ++start;
    while (end > start && blank(typed.at(end - 1))) --end;
    QString name = typed.mid(start, end - start);
    name.replace(u'/', u'-');
    name.replace(u':', u'-');
    return name;
}

Move renameFile(const JobContext& ctx, const QString& file, const QString& newName)
{
    const QString name = cleanedName(newName);
    // A NUL would end the name the system sees, short of the one recorded for Undo.
    if (name.isEmpty() || name.startsWith(u'.') || name.contains(QChar(u'\0')))
        throw ToolError(localize("That name can't be used"));

    const QString source = QFileInfo(file).absoluteFilePath();
    const QString folder = isTemporaryDrop(source, ctx.temporaryFolder) && !ctx.downloadsFolder.isEmpty()
                               ? ctx.downloadsFolder
                               : QFileInfo(source).absolutePath();
    const QString target = folder + u'/' + name;
    if (target == source) return {source, target};

    if (platform::itemExists(target)) {
        // Only the file itself under another spelling (a case-insensitive disk) may stand there;
        // a hard link of it under another name is still another name in use, and so is one whose
        // name differs only in case: the folder then lists that spelling as an entry of its own.
        const bool sameItem = platform::sameFile(source, target) && target.compare(source, Qt::CaseInsensitive) == 0 &&
                              !QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System).contains(name);
        if (!sameItem) throw ToolError(localize("That name is already taken"));
        if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
            throw PlatformError(QString::fromLocal8Bit(std::strerror(errno)));
        return {source, target};
    }

    QString error;
    switch (platform::moveNoReplace(source, target, &error)) {
    case platform::MoveOutcome::moved: return {source, target};
    case platform::MoveOutcome::taken: throw ToolError(localize("That name is already taken"));
    case platform::MoveOutcome::failed: break;
    }
    throw PlatformError(error);
}

JobResult renameFiles(const JobContext& ctx, const QStringList& files, const QString& newName)
{
    JobResult result;
    for (const QString& file : files) {
        try {
            // The name the file already has is no move: nothing for Undo to put back.
            if (const Move move = renameFile(ctx, file, newName); move.from != move.to) result.moves << move;
        } catch (const std::exception& error) {
            result.failures << errorText(error);
        }
    }
    return result;
}

} // namespace kestrove
