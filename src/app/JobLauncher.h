#pragma once

#include "app/JobRequest.h"
#include "app/ShellCard.h"
#include "app/ShellPorts.h"

#include <QList>
#include <QObject>

#include <optional>

namespace kestrove {

struct ShellServices;

// Runs the shell's jobs: the busy card and its progress, the work on a worker with the
// request's context, the result card, revealing and the done sound, the received files of a
// drop cleaned away, and the moves kept for Undo. Main thread only.
class JobLauncher final : public QObject {
    Q_OBJECT
public:
    JobLauncher(const ShellServices& services, ShellCard& card, QObject* parent = nullptr);

    // Shows the busy card, takes the request's context and runs `body` on a worker; ends in
    // jobFinished.
    void startJob(JobRequest request, JobBody body);
    void jobFinished(const JobResult& result, const JobRequest& request);

    // A job that copies the text the reader of the action finds in the files.
    void copyTextOfFiles(JobRequest request);
    void copyRecognizedText(const std::optional<QString>& text, const std::optional<QString>& error,
                            const JobRequest& request);
    // Copies the paths themselves; no job.
    void copyPaths(const JobRequest& request);

    // The menu's undo: puts the last job's moves back.
    void undoMoves();
    // The card's Undo for a card with moves.
    void putBack(const QList<Move>& moves);
    const QList<Move>& lastMoves() const { return lastMoves_; }

Q_SIGNALS:
    // The moves ready to be put back changed.
    void movesChanged();

private:
    // The request with its context taken now.
    JobRequest snapshot(JobRequest request) const;

    const ShellServices& services_;
    ShellCard& card_;
    QList<Move> lastMoves_;
    QStringList lastCreatedFolders_;
};

} // namespace kestrove
