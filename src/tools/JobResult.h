#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kestrove {

// One undoable file move.
struct Move {
    QString from;
    QString to;
    friend bool operator==(const Move&, const Move&) = default;
};

// What every job, editor save and multi-file operation returns. A per-file job appends one
// output or one failure per file, in file order, and sums `before` and `after` over the files
// that worked; a group job (one result from all files) has one output or one failure and sizes
// 0; a file operation has outputs or moves, one failure per failed file and sizes 0.
struct JobResult {
    QStringList outputs;       // new files or folders, in the order they were made
    QList<Move> moves;         // moves made, in order, so that they can be undone
    QStringList failures;      // one finished user text per failed file, in file order
    qint64 before = 0;         // bytes of the inputs whose work succeeded
    qint64 after = 0;          // bytes of the outputs made from them
    std::optional<QString> note; // a finished text for work that ends without a file
    // Folders this work made to hold its moves (the Downloads organizer's group folders).
    // Putting the moves back removes these, and only these, once they are empty; a user's
    // own folder of the same name is never touched.
    QStringList createdFolders;

    friend bool operator==(const JobResult&, const JobResult&) = default;
};

} // namespace kestrove
