#include "settings/WaylandKeys.h"

#include "core/Texts.h"

#include "support/English.h"

#include <QStringList>

#include <tuple>

#include <gtest/gtest.h>

using namespace kestrove;
using platform::Session;

namespace {

// What each session is given to show, with the file key and the quick keys not the defaults,
// so that what is shown follows what was picked.
struct SessionCase {
    Session session;
    bool served;
    const char* desktop;
    const char* linesStart; // empty: nothing to copy
    const char* noteHas;    // a part of the English note that names the step
};

const SessionCase sessionCases[] = {
    {Session::x11, false, "", "", ""},
    {Session::otherWayland, false, "", "", ""},
    {Session::kwin, true, "KDE Plasma", "", "gives them to KDE Plasma while it runs"},
    {Session::sway, true, "sway", "bindsym Mod1+Shift+z exec dbus-send ", "to your sway configuration"},
    {Session::hyprland, true, "Hyprland", "bind = ALT SHIFT, Z, exec, dbus-send ", "to your Hyprland configuration"},
    {Session::gnome, true, "GNOME", "gnome-extensions enable dial@kestrove.org",
     "turn on Kestrove in the Extensions app"},
};

class WaylandKeysBySession : public kestrove::testing::InEachLanguage {};

} // namespace

TEST_P(WaylandKeysBySession, EachSessionGetsItsDesktopsStepAndWhatToCopy)
{
    Prefs prefs;
    prefs.fileKey = FileKey::shift;
    prefs.quickKeys = QuickKeys::off;
    for (const SessionCase& c : sessionCases) {
        SCOPED_TRACE(::testing::Message() << "session " << int(c.session));
        const std::optional<WaylandKeys> keys = waylandKeys(prefs, c.session);
        ASSERT_EQ(keys.has_value(), c.served);
        if (!keys) continue;
        EXPECT_EQ(keys->desktopName, QString::fromUtf8(c.desktop));
        EXPECT_EQ(keys->fileDial.label(), QStringLiteral("Alt+Shift+Z"));
        EXPECT_FALSE(keys->quickDial);
        if (qstrlen(c.linesStart) == 0) {
            EXPECT_TRUE(keys->bindingLines.isEmpty()) << keys->bindingLines.toStdString();
        } else {
            EXPECT_TRUE(keys->bindingLines.startsWith(QString::fromUtf8(c.linesStart)))
                << keys->bindingLines.toStdString();
        }
        EXPECT_FALSE(keys->bindingLines.contains(u'\n')) << "the quick keys are off: one line";
        const QString note = waylandKeysNote(*keys);
        EXPECT_TRUE(note.contains(keys->desktopName)) << note.toStdString();
        EXPECT_FALSE(note.contains(QStringLiteral("%@"))) << note.toStdString();
        if (!GetParam()) {
            EXPECT_TRUE(note.contains(QString::fromUtf8(c.noteHas))) << note.toStdString();
        }
    }
}

// GNOME 46 and later see the file key held during the drag; 43 to 45 only the chord. The note
// names each in its place, as picked, in either language.
TEST_P(WaylandKeysBySession, GnomesNoteNamesTheHeldKeyAndTheChordAsPicked)
{
    for (const auto& [fileKey, english, turkish] :
         {std::tuple{FileKey::option, QStringList{"press Alt+Z while dragging", "holding Alt is enough"},
                     QStringList{"Alt+Z tuşlarına bas", "Alt tuşunu basılı tut"}},
          std::tuple{FileKey::control, QStringList{"press Ctrl+Alt+Z while dragging", "holding Ctrl is enough"},
                     QStringList{"Ctrl+Alt+Z tuşlarına bas", "Ctrl tuşunu basılı tut"}}}) {
        Prefs prefs;
        prefs.fileKey = fileKey;
        const std::optional<WaylandKeys> keys = waylandKeys(prefs, Session::gnome);
        ASSERT_TRUE(keys);
        const QString note = waylandKeysNote(*keys);
        for (const QString& part : GetParam() ? turkish : english)
            EXPECT_TRUE(note.contains(part)) << note.toStdString() << "\nwithout: " << part.toStdString();
        // Not "a key held alone can't open a dial": on GNOME 46 it can.
        EXPECT_FALSE(note.contains(localize("Under Wayland a key held alone can't open a dial, so these keys do.")));
    }
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, WaylandKeysBySession, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& language) {
                             return language.param ? "Turkish" : "English";
                         });
