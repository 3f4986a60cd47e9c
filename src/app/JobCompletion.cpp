/*
 * Fills the cards that tell the user how a job stands: receiving, working, finished, failed or put
 * back. resultContent() turns a JobResult into one card by taking the first of note, moves,
 * outputs and failures that is present, so their order decides what the user sees. The card
 * functions only fill a CardContent and leave showing it to the caller; cleanInbox() stands apart
 * and deletes a job's temporary inputs.
 */
#include "app/JobCompletion.h"

#include "core/Format.h"
#include "core/Texts.h"
#include "platform/files/FileSystem.h"
#include "tools/FileInfo.h"
#include "tools/Placement.h"

#include <QFileInfo>

namespace kestrove {

namespace {

const QString warningSymbol = QStringLiteral("exclamationmark.triangle.fill");

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The kinds whose card compares the size before and after. A new kind falls to the default and
// shows no sizes until it is listed here.
bool showsSizes(Action::Kind kind)
{
    switch (kind) {
    case Action::Kind::compressImage:
    case Action::Kind::compressVideo:
    case Action::Kind::compressAudio:
    case Action::Kind::compressPDF:
    case Action::Kind::fitVideo:
    case Action::Kind::recipe: return true;
    default: return false;
    }
}

// Needs at least one failure, because first() may not be called on an empty list; both callers
// check. With 2 failures and 3 successes the numbers are 2 and 5, followed by the text of the
// first failure only.
QString failedLine(const JobResult& result, qsizetype succeeded)
{
    const auto failed = static_cast<long long>(result.failures.size());
    return format(localize("%d of %d failed: %@"), failed, failed + static_cast<long long>(succeeded),
                  result.failures.first());
}

} // namespace

CardContent resultContent(const JobResult& result, const Action& action, bool dropped,
                          const std::optional<QString>& savingFolder)
{
    CardContent card;
    card.symbol = QStringLiteral("checkmark");

    // A note stands for the whole result: moves, outputs and failures beside it are not shown or
    // handed to the card.
    if (result.note) {
        card.title = *result.note;
        return card;
    }

    if (!result.moves.isEmpty()) {
        const qsizetype n = result.moves.size();
        const bool uninstall = action.kind() == Action::Kind::uninstall;
        QStringList lines;
        if (uninstall) lines << format(localize("%@ moved to the Trash"), byteCountText(result.before));
        if (!result.failures.isEmpty()) lines << failedLine(result, n);
        // An uninstall is titled after the first path moved, without its last suffix:
        // "Example.app" gives "Example".
        if (uninstall)
            card.title = QFileInfo(result.moves.first().from).completeBaseName();
        else if (n == 1)
            card.title = fileName(result.moves.first().to);
        else
            card.title = format(localize("%d files moved"), static_cast<long long>(n));
        // False for a counted title such as "3 files moved", which is a phrase and not a name.
        card.titleIsName = uninstall || n == 1;
        if (uninstall) card.symbol = QStringLiteral("trash");
        card.detail = lines.join(u'\n');
        // The moved files are the user's own: Undo puts them back, from a drop too, and never
        // sends them to the Trash as if the job had made them.
        card.moves = result.moves;
        return card;
    }

    if (!result.outputs.isEmpty()) {
        const qsizetype n = result.outputs.size();
        QStringList lines;
        if (showsSizes(action.kind()))
            lines << byteCountText(result.before) + QStringLiteral(" → ") + byteCountText(result.after);
        else if (action.kind() == Action::Kind::gif)
            lines << format(localize("First %d seconds"), 15);
        // `savingFolder` only decides whether the line appears; the name shown is that of the
        // first output's own folder, so "/data/Pictures/a.png" gives "Pictures".
        if (dropped || savingFolder)
            lines << format(localize("Saved to %@"),
                            QFileInfo(QFileInfo(result.outputs.first()).absolutePath()).fileName());
        if (!result.failures.isEmpty()) lines << failedLine(result, n);
        card.title =
            n == 1 ? fileName(result.outputs.first()) : format(localize("%d files"), static_cast<long long>(n));
        card.titleIsName = n == 1;
        card.detail = lines.join(u'\n');
        card.outputs = result.outputs;
        card.identities = result.identities;
        return card;
    }

    // Reached only when nothing was moved or made, so the first failure becomes the title of an
    // error card and not a line of the detail.
    if (!result.failures.isEmpty()) return errorCard(result.failures.first());

    // No note, moves, outputs or failures: this counts as success and keeps the checkmark.
    card.title = localize("Already there");
    return card;
}

CardContent workingCard(const QStringList& files)
{
    CardContent card;
    card.title = localize("Working…");
    card.detail = files.size() == 1 ? fileName(files.first())
                                    : format(localize("%d files"), static_cast<long long>(files.size()));
    card.busy = true;
    return card;
}

CardContent receivingCard(int itemCount)
{
    CardContent card;
    card.title = localize("Receiving…");
    // Only a count is known here, so a single item gets no detail line.
    if (itemCount != 1) card.detail = format(localize("%d files"), itemCount);
    card.busy = true;
    return card;
}

CardContent errorCard(const QString& text)
{
    CardContent card;
    card.symbol = warningSymbol;
    card.title = text;
    card.isError = true;
    return card;
}

CardContent putBackCard(int failed)
{
    // One failed file is enough for the error card, which then doesn't mention those that did go
    // back.
    if (failed > 0) return errorCard(format(localize("%d couldn't be put back"), failed));
    CardContent card;
    card.symbol = QStringLiteral("arrow.uturn.backward");
    card.title = localize("Everything is back where it was");
    return card;
}

void notePartialDrop(CardContent& content)
{
    if (!content.detail.isEmpty()) content.detail += u'\n';
    content.detail += localize("Some files didn't arrive");
}

void cleanInbox(const QStringList& files, const QString& temporaryFolder)
{
    for (const QString& file : files) {
        // The test is made for each file, so a list may mix temporary drops with other files,
        // which stay.
        if (isTemporaryDrop(file, temporaryFolder)) platform::removeTree(QFileInfo(file).canonicalFilePath());
    }
}

} // namespace kestrove
