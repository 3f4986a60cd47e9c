/*
 * Turns the two enums of the settings window into what the user sees: a localized title, the
 * symbol name of a tab button and the default dial behind a choice. The functions are plain
 * switches that keep no state. None has a default case, so a compiler that warns about unhandled
 * enum values can point here when a value is added. A title is looked up anew on every call, so a
 * caller that keeps one has to ask again after a change of language.
 */
#include "settings/SettingsTabs.h"

#include "core/FileDials.h"
#include "core/Texts.h"

namespace kestrove {

QString title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::dial: return localize("Dial");
    case SettingsTab::recipes: return localize("Recipes");
    case SettingsTab::look: return localize("Look");
    case SettingsTab::keys: return localize("Keys");
    case SettingsTab::saving: return localize("Saving");
    case SettingsTab::app: return localize("App");
    }
    // Reached only by a value outside the enum, as every case above returns; the caller then gets
    // a null string.
    return {};
}

QString icon(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::dial: return QStringLiteral("circle.grid.cross");
    case SettingsTab::recipes: return QStringLiteral("wand.and.stars");
    case SettingsTab::look: return QStringLiteral("paintbrush");
    case SettingsTab::keys: return QStringLiteral("command");
    case SettingsTab::saving: return QStringLiteral("square.and.arrow.down");
    case SettingsTab::app: return QStringLiteral("gearshape");
    }
    return {};
}

QString title(DialChoice choice)
{
    switch (choice) {
    case DialChoice::quick: return localize("Quick tools");
    case DialChoice::image: return localize("Images");
    case DialChoice::pdf: return localize("PDF");
    case DialChoice::video: return localize("Video");
    case DialChoice::audio: return localize("Audio");
    case DialChoice::document: return localize("Documents");
    case DialChoice::other: return localize("Files");
    case DialChoice::folder: return localize("Folders");
    case DialChoice::app: return localize("Apps");
    }
    return {};
}

// SettingsView::refreshPreview takes this as its starting point and passes it through arranged
// with the prefs before it is shown.
Dial dialForChoice(DialChoice choice)
{
    switch (choice) {
    case DialChoice::quick: return makeQuickDial(false, false);
    case DialChoice::image: return makeFileDial(FileKind::image, 1);
    case DialChoice::pdf: return makeFileDial(FileKind::pdf, 1);
    case DialChoice::video: return makeFileDial(FileKind::video, 1);
    case DialChoice::audio: return makeFileDial(FileKind::audio, 1);
    case DialChoice::document: return makeFileDial(FileKind::document, 1);
    case DialChoice::other: return makeFileDial(FileKind::other, 1);
    case DialChoice::folder: return makeFileDial(FileKind::folder, 1);
    case DialChoice::app: return makeFileDial(FileKind::app, 1);
    }
    return {};
}

} // namespace kestrove
