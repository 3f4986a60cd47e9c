#include "tools/FileOperations.h"

#include "core/Format.h"
#include "core/Texts.h"
#include "platform/PlatformError.h"
#include "platform/files/Archive.h"
#include "platform/files/FileSystem.h"
#include "platform/files/Trash.h"
#include "platform/system/Process.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace kestrove {

namespace {

// Counter 1 is the name itself, counter n the stem, a blank and n, then what followed the stem
// (the dot and the extension, or a lone final dot: "notes." gives "notes 2.").
QString numberedName(const QString& name, int counter)
{
    if (counter == 1) return name;
    // A name that fills the file system's limit still takes a number.
    const QString stem = splitFileName(name).stem;
    return fittingName(stem, u' ' + QString::number(counter) + name.mid(stem.size()));
}

// Names for the no-replace placements below, without an upper bound like uniqueURL's.
platform::NameForCounter numberedNames(const QString& name)
{
    return [name](int counter) { return numberedName(name, counter); };
}

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool sameFolder(const QString& a, const QString& b)
{
    return absoluteClean(a) == absoluteClean(b) || platform::sameFile(a, b);
}

} // namespace

QString uniqueURL(const QString& name, const QString& folder)
{
    const QString dir = QDir::cleanPath(folder);
    for (int counter = 1;; ++counter) {
        const QString candidate = dir + u'/' + numberedName(name, counter);
        if (!platform::itemExists(candidate)) return candidate;
    }
}

std::optional<Move> moveInto(const QString& file, const QString& folder)
{
    const QString from = absoluteClean(file);
    const QFileInfo info(from);
    if (sameFolder(info.absolutePath(), folder)) return std::nullopt;
    const platform::Placed placed =
        platform::moveToFreeName(from, QDir::cleanPath(folder), numberedNames(info.fileName()));
    if (placed.outcome != platform::MoveOutcome::moved)
        throw PlatformError(format(localize("%@ couldn't be moved: %@"), info.fileName(), placed.error));
    return Move{from, placed.path, platform::identityOf(placed.path)};
}

JobResult applyEach(const QStringList& files, const std::function<std::optional<Move>(const QString&)>& operation)
{
    JobResult result;
    for (const QString& file : files) {
        try {
            if (auto move = operation(file)) result.moves << *move;
        } catch (const std::exception& error) {
            result.failures << errorText(error);
        }
    }
    return result;
}

JobResult copyFiles(const QStringList& files, const QString& folder)
{
    JobResult result;
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        const platform::Placed placed =
            platform::copyToFreeName(absoluteClean(file), QDir::cleanPath(folder), numberedNames(name));
        if (placed.outcome == platform::MoveOutcome::moved) {
            result.outputs << placed.path;
            recordIdentities(result.identities, {placed.path});
        } else
            result.failures << format(localize("%@ couldn't be copied: %@"), name, placed.error);
    }
    return result;
}

QString zipFiles(const JobContext& ctx, const QStringList& files)
{
    if (files.isEmpty()) throw ToolError(localize("This file can't be read"));

    QList<platform::ArchiveItem> items;
    if (files.size() == 1) {
        items.append({files.first(), QFileInfo(files.first()).fileName()});
    } else {
        // Several files sit side by side at the top of the archive, so two of the same name
        // from different folders are told apart the way a folder would tell them apart.
        QSet<QString> used;
        for (const QString& file : files) {
            const QString fileName = QFileInfo(file).fileName();
            QString name;
            for (int counter = 1; used.contains(name = numberedName(fileName, counter)); ++counter) {}
            used.insert(name);
            items.append({file, name});
        }
    }

    const QString archive = tempURL(ctx, QStringLiteral("zip"));
    const platform::ArchiveOutcome written = platform::writeZip(archive, items);
    if (written.failure == platform::ArchiveFailure::unreadable) throw ToolError(localize("This file can't be read"));
    if (written.failure != platform::ArchiveFailure::none) throw ToolError(localize("The result couldn't be saved"));

    const QString nameSource =
        files.size() == 1 ? files.first() : QFileInfo(files.first()).absolutePath() + u'/' + localize("Archive");
    return placeResult(ctx, archive, nameSource, QString());
}

int reverseMoves(const QList<Move>& moves, const QStringList& createdFolders)
{
    QSet<QString> created;
    for (const QString& folder : createdFolders) created.insert(absoluteClean(folder));

    int failed = 0;
    for (auto it = moves.crbegin(); it != moves.crend(); ++it) {
        const Move& move = *it;
        // Only the item that was moved goes back, as it was: another that has taken its new name
        // since may have been given the same inode, and is told apart by its size and time.
        if (move.identity && !platform::stillSame(move.to, *move.identity)) {
            ++failed;
            continue;
        }
        // Something at the old place that is not the moved item itself (a case-only rename on a
        // case-insensitive disk is the same item) is someone else's: leave both where they are.
        if (platform::itemExists(move.from) && !platform::sameFile(move.from, move.to)) {
            ++failed;
            continue;
        }
        if (!QDir().mkpath(QFileInfo(move.from).absolutePath())) {
            ++failed;
            continue;
        }
        bool back = false;
        if (platform::itemExists(move.from)) {
            // The same item under another spelling: a plain rename replaces nothing here.
            back = ::rename(QFile::encodeName(move.to).constData(), QFile::encodeName(move.from).constData()) == 0;
        } else {
            back = platform::moveNoReplace(move.to, move.from) == platform::MoveOutcome::moved;
        }
        if (!back) {
            ++failed;
            continue;
        }
        // An item put back out of the Trash leaves no record there for the file manager to list.
        const QString record = platform::trashInfoPath(move.to);
        if (QFileInfo(QFileInfo(move.to).absolutePath()).fileName() == QStringLiteral("files") &&
            QFileInfo::exists(record))
            QFile::remove(record);
        const QString holder = absoluteClean(QFileInfo(move.to).absolutePath());
        // rmdir removes only an empty folder; one that still holds anything stays.
        if (created.contains(holder)) QDir().rmdir(holder);
    }
    return failed;
}

void removeItem(const std::optional<QString>& path)
{
    if (path && !path->isEmpty()) platform::removeTree(*path);
}

CommandResult runCommand(const QString& executable, const QStringList& arguments, std::chrono::milliseconds timeLimit)
{
    const QString name = QFileInfo(executable).fileName();
    // A limit is always set: Qt reads a negative one as "wait for ever".
    const auto limit =
        std::clamp<std::chrono::milliseconds::rep>(timeLimit.count(), 1, std::numeric_limits<int>::max());
    const platform::ProcessOutcome ran = platform::runProcess(executable, arguments, static_cast<int>(limit));
    if (!ran.started) throw ToolError(format(localize("%@ couldn't be started"), name));
    if (ran.timedOut) throw ToolError(format(localize("%@ took too long and was stopped"), name));
    return {ran.exitStatus, QString::fromUtf8(ran.output)};
}

} // namespace kestrove
