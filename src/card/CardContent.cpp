/*
 * Gathers the files that a report can show in their folder and works out from the content alone
 * how many seconds its card stays.
 */
#include "card/CardContent.h"

namespace kestrove {

QStringList CardContent::results() const
{
    QStringList all = outputs;
    for (const Move& move : moves) all.append(move.to);
    return all;
}

std::optional<std::chrono::seconds> cardHideDelay(const CardContent& content)
{
    using std::chrono::seconds;
    if (content.busy) return std::nullopt;
    const bool results = !content.outputs.isEmpty() || !content.moves.isEmpty();
    // Moves win over outputs: a report with both stays 14 seconds, not 9.
    if (results && !content.moves.isEmpty()) return seconds(14);
    if (results) return seconds(9);
    if (content.isError) return seconds(7);
    return seconds(4);
}

} // namespace kestrove
