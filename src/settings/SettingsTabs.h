#pragma once

#include "core/Dial.h"
#include "core/RawValues.h"

#include <QString>

namespace kestrove {

// The six tabs of the settings window, in the order of its tab bar.
enum class SettingsTab { dial, recipes, look, keys, saving, app };
template <>
struct RawValues<SettingsTab> {
    static constexpr std::array names{"dial", "recipes", "look", "keys", "saving", "app"};
};
QString title(SettingsTab tab); // through localize
QString icon(SettingsTab tab);  // the symbol name of its button

// The nine dials the preview shows and the Dial and Recipes tabs edit, in the order of every
// list of them.
enum class DialChoice { quick, image, pdf, video, audio, document, other, folder, app };
template <>
struct RawValues<DialChoice> {
    static constexpr std::array names{"quick", "image", "pdf", "video", "audio", "document", "other", "folder", "app"};
};
QString title(DialChoice choice); // through localize
// The default dial of a choice, before any arrangement: the quick dial with keep awake and
// focus off, or the file dial of the kind of the same name for one file.
Dial dialForChoice(DialChoice choice);

} // namespace kestrove
