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

// What every job, editor save and multi-file operation returns.
struct JobResult {
    QStringList outputs;       // new files or folders, in the order they were made
    QList<Move> moves;         // moves made, in order, so that they can be undone
    QStringList failures;      // one finished user text per failed file, in file order
    qint64 before = 0;         // bytes of the inputs whose work succeeded
    qint64 after = 0;          // bytes of the outputs made from them
    std::optional<QString> note; // a finished text for work that ends without a file
};

} // namespace kestrove
