#pragma once

#include "platform/files/FileSystem.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace kestrove {

// One undoable file move, and what the moved item was right after the move: only that item, as
// it was, is ever put back, never another that took its new name since. Two moves are the same
// move by their places alone.
struct Move {
    QString from;
    QString to;
    std::optional<platform::FileIdentity> identity = std::nullopt;
    friend bool operator==(const Move& a, const Move& b) { return a.from == b.from && a.to == b.to; }
};

// The identity of each output as it was when it was placed, by its path: Undo trashes only what
// is still that file.
using PlacedIdentities = QMap<QString, platform::FileIdentity>;

// Takes the identity of each path that has none in `identities` yet.
inline void recordIdentities(PlacedIdentities& identities, const QStringList& paths)
{
    for (const QString& path : paths)
        if (!identities.contains(path))
            if (const auto identity = platform::identityOf(path)) identities.insert(path, *identity);
}

// What every job, editor save and multi-file operation returns. A per-file job appends one
// output or one failure per file, in file order, and sums `before` and `after` over the files
// that worked; a group job (one result from all files) has one output or one failure and sizes
// 0; a file operation has outputs or moves, one failure per failed file and sizes 0.
struct JobResult {
    QStringList outputs;         // new files or folders, in the order they were made
    PlacedIdentities identities; // what each output was when it was placed
    QList<Move> moves;           // moves made, in order, so that they can be undone
    QStringList failures;        // one finished user text per failed file, in file order
    qint64 before = 0;           // bytes of the inputs whose work succeeded
    qint64 after = 0;            // bytes of the outputs made from them
    std::optional<QString> note; // a finished text for work that ends without a file
    // Folders this work made to hold its moves (the Downloads organizer's group folders).
    // Putting the moves back removes these, and only these, once they are empty; a user's
    // own folder of the same name is never touched.
    QStringList createdFolders;

    friend bool operator==(const JobResult&, const JobResult&) = default;
};

} // namespace kestrove
