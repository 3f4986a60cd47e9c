/*
 * Checks how preferences turn into the colours and opacity a dial is drawn with. Each test changes
 * one preference, leaves the others at their defaults and reads the resulting palette. The
 * desktop's dark state is passed in as an argument, so both states can be tested on any machine.
 */
#include "core/DialAppearance.h"

#include "core/Colour.h"

#include <gtest/gtest.h>

using namespace kestrove;

namespace {

Prefs withMode(DialMode mode)
{
    Prefs p;
    p.mode = mode;
    return p;
}

} // namespace

TEST(DialPalette, ModeChoosesLightOrDarkAndAutoFollowsTheDesktop)
{
    struct Case {
        DialMode mode;
        bool systemDark;
        bool light;
    };
    // A fixed mode gives the same result for either desktop state; automatic is light exactly when
    // the desktop is not dark.
    const std::vector<Case> cases = {{DialMode::light, true, true},      {DialMode::light, false, true},
                                     {DialMode::dark, false, false},     {DialMode::dark, true, false},
                                     {DialMode::automatic, false, true}, {DialMode::automatic, true, false}};
    for (const Case& c : cases) {
        const DialPalette p = dialPalette(withMode(c.mode), c.systemDark);
        EXPECT_EQ(p.light, c.light) << caseName(c.mode).toStdString() << " " << c.systemDark;
        if (c.light) {
            EXPECT_EQ(p.raised, QColor(Qt::white));
            // Light mode text is held to a range, not to one exact colour, so its shade may change
            // as long as it stays dark.
            EXPECT_LT(p.text.lightnessF(), 0.2);
            EXPECT_EQ(p.line, QColor::fromRgbF(0, 0, 0, 0.12f));
        } else {
            EXPECT_EQ(p.background, darkBackground());
            EXPECT_EQ(p.raised, darkRaised());
            EXPECT_EQ(p.text, QColor(Qt::white));
            EXPECT_EQ(p.line, QColor::fromRgbF(1, 1, 1, 0.12f));
        }
    }
    // The dark palette's raised surface stands out above its background.
    EXPECT_GT(darkRaised().lightnessF(), darkBackground().lightnessF());
}

TEST(DialPalette, AccentAndWhatIsDrawnOnIt)
{
    const QColor dimBlack = QColor::fromRgbF(0, 0, 0, 0.85f);
    // What is drawn on the accent follows the accent's lightness: dark on white and coral, white
    // on black. A text that is no colour is treated like black and gets white.
    const std::vector<std::pair<QString, QColor>> cases = {{"#FFFFFF", dimBlack},
                                                           {"#000000", QColor(Qt::white)},
                                                           {"#FF6B52", dimBlack},
                                                           {"not a colour", QColor(Qt::white)}};
    for (const auto& [accent, onAccent] : cases) {
        Prefs p;
        p.accent = accent;
        const DialPalette palette = dialPalette(p, false);
        EXPECT_EQ(palette.accent, colorFromHex(accent)) << accent.toStdString();
        EXPECT_EQ(palette.onAccent, onAccent) << accent.toStdString();
    }
}

TEST(DialPalette, MaterialSetsOpacity)
{
    // Frosted is a flag of its own and does not follow from opacity: clear is more see-through at
    // 0.45, yet not frosted.
    const std::vector<std::tuple<DialMaterial, double, bool>> cases = {
        {DialMaterial::solid, 0.97, false}, {DialMaterial::frosted, 0.62, true}, {DialMaterial::clear, 0.45, false}};
    for (const auto& [material, opacity, frosted] : cases) {
        Prefs p;
        p.material = material;
        const DialPalette palette = dialPalette(p, true);
        EXPECT_DOUBLE_EQ(palette.opacity, opacity);
        EXPECT_EQ(palette.frosted, frosted);
    }
}
