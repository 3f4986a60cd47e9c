#pragma once

#include "core/Dial.h"
#include "core/Recipe.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QSet>
#include <QStringList>

namespace kestrove {

// The user's arrangement of one dial, by stable names.
struct DialPrefs {
    QStringList order;        // slice stable names, in the order the user put them
    QSet<QString> off;        // hidden slices
    QSet<QString> offOptions; // hidden options, as optionKey texts

    friend bool operator==(const DialPrefs&, const DialPrefs&) = default;
};

// Keys "order", "off", "offOptions", each an array of texts (the sets sorted, so the stored
// text does not change between runs).
QJsonObject dialPrefsToJson(const DialPrefs& prefs);
// Tolerant: a missing or unreadable key, or an entry that is no text, is left out.
DialPrefs dialPrefsFromJson(const QJsonValue& value);

// The key of one option of one slice: "awake/awake(hours: Optional(1.0))".
QString optionKey(const DialSlice& slice, const DialOption& option);

// The slices whose stable name is not in `off`, in their order.
QList<DialSlice> dropOffSlices(const QList<DialSlice>& slices, const QSet<QString>& off);

// Each slice without its hidden options. A slice that had options and keeps none is dropped
// when it only held options (`more`); a slice whose default action was hidden takes the action
// of its first visible option.
QList<DialSlice> dropOffOptions(const QList<DialSlice>& slices, const QSet<QString>& offOptions);

// The dial the user sees: the recipe slice put in front, then the saved arrangement of the
// dial's key applied (ordered slices first, the rest in catalogue order, hidden slices and
// options taken out). An arrangement that would leave fewer than 2 slices is ignored.
Dial arranged(const Dial& dial, const QMap<QString, DialPrefs>& dials, const QList<Recipe>& recipes);

} // namespace kestrove
