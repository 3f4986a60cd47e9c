#pragma once

#include "tools/JobResult.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace kestrove {

// Everything the result card shows.
struct CardContent {
    QString symbol;               // symbol name of the tile's picture; empty for none
    QString title;                // wraps onto further lines when it does not fit
    bool titleIsName = false;     // the title is a file's name: one line, cut in the middle
    QString detail;               // empty for none; lines separated by line feeds
    bool busy = false;            // a job runs: a spinner, no close button, no hide timer
    bool isError = false;         // the symbol is yellow; hides later when there are no results
    std::optional<QColor> swatch; // fills the tile instead of a symbol
    QStringList outputs;          // new files the report is about
    PlacedIdentities identities;  // what each output was when it was placed (Undo checks it)
    QList<Move> moves;            // file moves that can be put back
    // Undo trashes the outputs; off when they are the user's own files rather than new ones.
    bool undoable = true;

    // What Show in Folder selects: the outputs, then where every move went.
    QStringList results() const;

    friend bool operator==(const CardContent&, const CardContent&) = default;
};

// How long a card stays before it hides by itself: a report with moves to put back stays
// longest, one with new files a little less, an error without results longer than a plain
// message. A busy card stays until the next report (none).
std::optional<std::chrono::seconds> cardHideDelay(const CardContent& content);

// How long a card stays after the pointer leaves it.
inline constexpr std::chrono::seconds cardHoverDelay{4};

} // namespace kestrove
