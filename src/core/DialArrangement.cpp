/*
 * Turns a catalogue dial into the one the user sees, and reads and writes the saved arrangement
 * behind it. arranged() adds the recipe slice, looks up the arrangement by the dial's key,
 * reorders, then filters slices and finally options. Everything is matched by stable name, not by
 * title, so a change of language does not detach a saved arrangement. The inputs are not modified;
 * a new dial is returned.
 */
#include "core/DialArrangement.h"

#include <QJsonArray>

#include <algorithm>

namespace kestrove {

namespace {

QJsonArray sortedArray(const QSet<QString>& set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return QJsonArray::fromStringList(list);
}

QStringList textsOf(const QJsonValue& value)
{
    QStringList texts;
    if (!value.isArray()) return texts;
    for (const QJsonValue& entry : value.toArray())
        if (entry.isString()) texts << entry.toString();
    return texts;
}

QSet<QString> setOf(const QJsonValue& value)
{
    const QStringList texts = textsOf(value);
    return QSet<QString>(texts.cbegin(), texts.cend());
}

bool containsAction(const QList<DialOption>& options, const Action& action)
{
    return std::any_of(options.cbegin(), options.cend(), [&](const DialOption& o) { return o.action == action; });
}

} // namespace

QJsonObject dialPrefsToJson(const DialPrefs& prefs)
{
    return QJsonObject{{"order", QJsonArray::fromStringList(prefs.order)},
                       {"off", sortedArray(prefs.off)},
                       {"offOptions", sortedArray(prefs.offOptions)}};
}

DialPrefs dialPrefsFromJson(const QJsonValue& value)
{
    // toObject() gives an empty object for any other JSON type, so a damaged value ends as an
    // arrangement that changes nothing.
    const QJsonObject object = value.toObject();
    return DialPrefs{textsOf(object.value(QLatin1String("order"))), setOf(object.value(QLatin1String("off"))),
                     setOf(object.value(QLatin1String("offOptions")))};
}

// The slice name is part of the key, so an action hidden under one slice stays visible under
// another.
QString optionKey(const DialSlice& slice, const DialOption& option)
{
    return slice.stableName() + u'/' + option.stableName();
}

QList<DialSlice> dropOffSlices(const QList<DialSlice>& slices, const QSet<QString>& off)
{
    QList<DialSlice> kept;
    for (const DialSlice& slice : slices)
        if (!off.contains(slice.stableName())) kept << slice;
    return kept;
}

QList<DialSlice> dropOffOptions(const QList<DialSlice>& slices, const QSet<QString>& offOptions)
{
    QList<DialSlice> kept;
    for (const DialSlice& slice : slices) {
        // Must come before the test for empty options below, which would otherwise drop a `more`
        // slice that never had any.
        if (slice.options.isEmpty()) {
            kept << slice;
            continue;
        }
        QList<DialOption> visible;
        QList<DialOption> hidden;
        for (const DialOption& option : slice.options)
            (offOptions.contains(optionKey(slice, option)) ? hidden : visible) << option;
        // Any other slice stays even with all its options hidden, because a drop on it still runs
        // its own action.
        if (visible.isEmpty() && slice.action.kind() == Action::Kind::more) continue;

        DialSlice shown = slice;
        shown.options = visible;
        // A drop on the slice itself runs its action; when the user hid the option that stood
        // for that action, the first option still shown becomes the default.
        if (!containsAction(visible, slice.action) && containsAction(hidden, slice.action) && !visible.isEmpty())
            shown = DialSlice{slice.title, slice.symbol, visible.first().action, visible, slice.name};
        kept << shown;
    }
    return kept;
}

Dial arranged(const Dial& dial, const QMap<QString, DialPrefs>& dials, const QList<Recipe>& recipes)
{
    const Dial base = recipeSlice(dial, recipes);
    const auto found = dials.constFind(dial.key);
    if (found == dials.cend()) return base;
    const DialPrefs& prefs = *found;

    // Every slice is placed at most once: by the first order entry that names it, else in
    // catalogue order after the ordered ones. A name repeated in the saved order adds nothing.
    QList<DialSlice> candidates;
    QList<bool> placed(base.slices.size(), false);
    // With slices A, B, C, D and the order C, A, C, X the result is C, A, B, D: the second C and
    // the unknown X are skipped.
    for (const QString& name : prefs.order) {
        for (qsizetype i = 0; i < base.slices.size(); ++i) {
            if (base.slices[i].stableName() != name) continue;
            if (!placed[i]) {
                placed[i] = true;
                candidates << base.slices[i];
            }
            break;
        }
    }
    QSet<QString> orderedNames;
    for (const DialSlice& slice : candidates) orderedNames.insert(slice.stableName());
    for (qsizetype i = 0; i < base.slices.size(); ++i)
        if (!orderedNames.contains(base.slices[i].stableName())) candidates << base.slices[i];

    // Slices are filtered first because dropOffOptions may replace a slice's action, and with it
    // the stable name of a slice that has no set name.
    const QList<DialSlice> shown = dropOffOptions(dropOffSlices(candidates, prefs.off), prefs.offOptions);
    // The fallback is the whole base dial, so the saved order is dropped along with the hiding.
    return Dial{dial.caption, shown.size() >= 2 ? shown : base.slices, dial.key};
}

} // namespace kestrove
