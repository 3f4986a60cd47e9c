/*
 * Runs a request's work on a worker thread and reports it as a card on the main thread. startJob
 * and copyTextOfFiles share one shape: the busy card, then the context, then a closure that works
 * on its own copies and returns a second closure for the main thread. That second closure ends in
 * jobFinished or copyRecognizedText, which fill the card and clean up after a drop. The moves of
 * the last job that made some stay here until undoMoves empties them.
 */
#include "app/JobLauncher.h"

#include "app/Dispatch.h"
#include "app/JobCompletion.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/system/Memory.h"
#include "tools/FileOperations.h"
#include "tools/JobRunner.h"
#include "tools/ToolError.h"

#include <QPointer>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>

namespace kestrove {

namespace {

// Lets a job's progress through a few times a second; called from the job's threads.
class ProgressThrottle {
public:
    // Lets a call through when 250 ms have passed since the last one let through: after a pass at
    // 1000, a call at 1249 is refused and one at 1250 passes. When two threads get this far
    // together, the exchange succeeds for one of them only.
    bool pass()
    {
        const qint64 now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        qint64 last = last_.load();
        if (now - last < 250) return false;
        return last_.compare_exchange_strong(last, now);
    }

private:
    // Half the minimum, so that the first `now - last` is huge but can't overflow, and the first
    // call passes.
    std::atomic<qint64> last_{std::numeric_limits<qint64>::min() / 2};
};

// The first `count` characters, never cutting a character made of two UTF-16 units in half.
QString leadingCharacters(const QString& text, qsizetype count)
{
    if (text.size() <= count) return text;
    qsizetype end = count;
    // `count` is in UTF-16 units: for 120, a high surrogate at index 119 has its other half at
    // 120, so 119 units are kept.
    if (text.at(end - 1).isHighSurrogate()) --end;
    return text.left(end);
}

} // namespace

JobLauncher::JobLauncher(const ShellServices& services, ShellCard& card, QObject* parent)
    : QObject(parent), services_(services), card_(card)
{}

JobRequest JobLauncher::snapshot(JobRequest request) const
{
    request.context = services_.jobContext(services_.settings->prefs());
    return request;
}

void JobLauncher::startJob(JobRequest request, JobBody body)
{
    // The number ties later progress to this very card; once another card shows, the card drops
    // it.
    const quint64 job = card_.showBusy(request.files);
    request = snapshot(std::move(request));
    // The launcher may be gone before the worker ends. The pointer is only looked into by closures
    // that run on the main thread.
    QPointer<JobLauncher> self(this);
    services_.threads->background(
        [body = std::move(body), request, job, self](const ShellThreads::MainPoster& post) -> std::function<void()> {
            // A copy, since the progress callback belongs to this run only; the request that goes
            // on to jobFinished keeps its context as it was taken.
            JobContext ctx = request.context;
            // Shared, because copies of the callback must count against the same last time, and an
            // atomic can't be copied.
            auto throttle = std::make_shared<ProgressThrottle>();
            ctx.progress = [post, throttle, self, job](const QString& text) {
                if (!throttle->pass()) return;
                post([self, job, text] {
                    if (JobLauncher* jobs = self.data()) jobs->card_.showProgress(job, text);
                });
            };
            JobResult result;
            try {
                result = body(ctx);
            } catch (const std::exception& error) {
                // Bodies collect their failures; this only keeps a stray one from ending the app.
                result.failures << errorText(error);
            }
            // What the job's pictures and buffers took is free now: back to the system with it.
            platform::returnFreedMemory();
            return [self, result, request] {
                if (JobLauncher* jobs = self.data()) jobs->jobFinished(result, request);
            };
        });
}

void JobLauncher::jobFinished(const JobResult& result, const JobRequest& request)
{
    // Revealing and the sound follow the settings at the job's end, while the saving folder comes
    // from the context taken at its start.
    const Prefs& prefs = services_.settings->prefs();
    CardContent content = resultContent(result, request.action, request.dropped, request.context.savingFolder);
    if (request.partial) notePartialDrop(content);
    card_.show(content);
    // Files that were made are revealed even when others failed; the sound needs a job without
    // failures.
    if (prefs.reveal && !result.outputs.isEmpty()) services_.desktop->revealFiles(result.outputs, card_.folderOpened());
    if (prefs.doneSound && result.failures.isEmpty()) services_.desktop->playDoneSound();
    // Moves are the user's own files in new places: the last ones stay ready to be put back,
    // from a drop as well.
    if (!result.moves.isEmpty()) {
        // A job without moves leaves the earlier ones ready for Undo. Both lists are replaced
        // together, as undoMoves hands them on as a pair.
        lastMoves_ = result.moves;
        lastCreatedFolders_ = result.createdFolders;
        Q_EMIT movesChanged();
    }
    if (request.dropped) cleanInbox(request.files, request.context.temporaryFolder);
}

void JobLauncher::copyTextOfFiles(JobRequest request)
{
    card_.showBusy(request.files);
    request = snapshot(std::move(request));
    // Copied on the main thread, so that the worker never reaches through the launcher.
    const Engines engines = services_.engines;
    QPointer<JobLauncher> self(this);
    services_.threads->background([engines, request, self](const ShellThreads::MainPoster&) -> std::function<void()> {
        QStringList texts;
        std::optional<QString> error;
        for (const QString& file : request.files) {
            try {
                texts << textOf(engines, request.context, file, request.action);
            } catch (const std::exception& failure) {
                error = errorText(failure);
                // One unreadable file ends the whole run: the texts read so far are dropped and
                // nothing is copied.
                break;
            }
        }
        std::optional<QString> text;
        // Either the text or the error is set, never both. Files reading "a" and "b" give "a", an
        // empty line, then "b".
        if (!error) text = texts.join(QStringLiteral("\n\n"));
        return [self, text, error, request] {
            if (JobLauncher* jobs = self.data()) jobs->copyRecognizedText(text, error, request);
        };
    });
}

void JobLauncher::copyRecognizedText(const std::optional<QString>& text, const std::optional<QString>& error,
                                     const JobRequest& request)
{
    if (error || !text) {
        card_.showError(error.value_or(localize("This file can't be read")));
    } else {
        // The clipboard gets the whole text, the card only its beginning. After an error the
        // clipboard keeps what it had.
        services_.desktop->copyText(*text);
        card_.show(
            plainCard(QStringLiteral("doc.on.clipboard"), localize("Text copied"), leadingCharacters(*text, 120)));
    }
    if (request.dropped) cleanInbox(request.files, request.context.temporaryFolder);
}

// Runs at once on the main thread. Unlike the jobs it doesn't clean the inbox, as the copied paths
// of received files would then lead nowhere.
void JobLauncher::copyPaths(const JobRequest& request)
{
    const QStringList& files = request.files;
    services_.desktop->copyText(files.join(u'\n'));
    CardContent card = plainCard(
        QStringLiteral("link"), localize("Path copied"),
        files.size() == 1 ? files.first() : format(localize("%d files"), static_cast<long long>(files.size())));
    // A drop's files can be shown in the folder, but never undone: Undo would send the user's
    // own files to the Trash.
    if (request.dropped) card.outputs = files;
    card.undoable = false;
    card_.show(card);
}

void JobLauncher::undoMoves()
{
    const int failed = reverseMoves(lastMoves_, lastCreatedFolders_);
    // Emptied whatever the number of failures, so a second undo has nothing left to move.
    lastMoves_.clear();
    lastCreatedFolders_.clear();
    Q_EMIT movesChanged();
    card_.show(putBackCard(failed));
}

void JobLauncher::putBack(const QList<Move>& moves)
{
    // A card may show older moves than the last ones. If they are the last, undoMoves also empties
    // the menu's undo and passes the created folders; if not, the newer job's moves stay ready.
    if (moves == lastMoves_) return undoMoves();
    card_.show(putBackCard(reverseMoves(moves)));
}

} // namespace kestrove
