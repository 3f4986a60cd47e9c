/*
 * Checks the tray menu and the brand mark. The menu is made in two steps, and so are its tests:
 * `statusMenuEntries` turns a `StatusMenuState` into a plain list, compared here by titles and
 * commands, and `fillStatusMenu` turns that list into the items of a `QMenu`, which are triggered
 * to see what runs. The mark is drawn into transparent images and judged by single pixels, so a
 * failed check names a point and not a whole picture.
 */
#include "app/StatusMenu.h"
#include "core/Texts.h"
#include "settings/BrandMark.h"
#include "support/English.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <gtest/gtest.h>

using namespace kestrove;

namespace {

// Turns separators into "---", so one comparison covers the items, their order and the dividing
// lines.
QStringList titles(const QList<MenuEntry>& entries)
{
    QStringList out;
    for (const MenuEntry& entry : entries) out << (entry.separator ? QStringLiteral("---") : entry.title);
    return out;
}

using English = kestrove::testing::EnglishInterface;

using StatusMenu = English;

TEST_F(StatusMenu, QuietStateHasOnlyTheFixedItems)
{
    StatusMenuState state;
    state.awakeText = QStringLiteral("Keep awake is off");
    const QList<MenuEntry> entries = statusMenuEntries(state);
    EXPECT_EQ(titles(entries),
              (QStringList{"Keep awake is off", "---", "How it works", "Settings…", "---", "Quit Kestrove"}));
    EXPECT_EQ(entries[0].command, MenuCommand::none);
    EXPECT_FALSE(entries[0].checked);
    EXPECT_EQ(entries[3].command, MenuCommand::showSettings);
    EXPECT_EQ(entries[3].shortcut, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(entries[5].command, MenuCommand::quit);
    EXPECT_EQ(entries[5].shortcut, QKeySequence(Qt::CTRL | Qt::Key_Q));
}

TEST_F(StatusMenu, EveryConditionalItemInItsPlace)
{
    StatusMenuState state;
    state.awakeText = QStringLiteral("Awake until 14:30");
    state.awakeOn = true;
    state.focusOn = true;
    state.movesToUndo = 3;
    state.sleepIsStuck = true;
    state.updateVersion = QStringLiteral("2.1");
    const QList<MenuEntry> entries = statusMenuEntries(state);
    // The conditional items push the fixed ones down: Settings… is at 3 in the quiet state and at
    // 7 here, so the positions below hold for this state alone.
    EXPECT_EQ(titles(entries),
              (QStringList{"Awake until 14:30", "Focus off", "Undo moving 3 files", "Let this computer sleep again",
                           "---", "How it works", "Install Kestrove 2.1", "Settings…", "---", "Quit Kestrove"}));
    EXPECT_EQ(entries[0].command, MenuCommand::stopAwake);
    EXPECT_TRUE(entries[0].checked);
    EXPECT_EQ(entries[1].command, MenuCommand::stopFocus);
    EXPECT_EQ(entries[2].command, MenuCommand::undoMoves);
    EXPECT_EQ(entries[3].command, MenuCommand::repairSleep);
    EXPECT_EQ(entries[6].command, MenuCommand::installUpdate);
}

TEST_F(StatusMenu, TurkishTitles)
{
    setTurkishUI(true);
    StatusMenuState state;
    state.movesToUndo = 2;
    const QStringList shown = titles(statusMenuEntries(state));
    EXPECT_TRUE(shown.contains(QStringLiteral("2 dosyanın taşınmasını geri al")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Kestrove'dan çık")));
}

TEST_F(StatusMenu, QmenuFollowsTheEntriesAndRunsTheirCommands)
{
    StatusMenuState state;
    state.awakeText = QStringLiteral("Awake until you turn it off");
    state.awakeOn = true;
    state.movesToUndo = 1;
    QMenu menu;
    QList<MenuCommand> ran;
    const auto run = [&](MenuCommand command) { ran << command; };
    fillStatusMenu(menu, statusMenuEntries(state), run);
    // Filling again replaces the items instead of adding to them.
    fillStatusMenu(menu, statusMenuEntries(state), run);
    const QList<QAction*> actions = menu.actions();
    // The awake line, undo, a separator, the two fixed items, a separator and quit; two fills that
    // added up would give 14.
    ASSERT_EQ(actions.size(), 7);
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[2]->isSeparator());
    actions[0]->trigger();
    actions[1]->trigger();
    actions[6]->trigger();
    EXPECT_EQ(ran, (QList<MenuCommand>{MenuCommand::stopAwake, MenuCommand::undoMoves, MenuCommand::quit}));

    state.awakeOn = false;
    state.awakeText = QStringLiteral("Keep awake is off");
    fillStatusMenu(menu, statusMenuEntries(state), run);
    // An entry without a command becomes an item that can't be chosen. The actions are read afresh
    // because the list above belongs to the previous fill.
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
    EXPECT_FALSE(menu.actions()[0]->isChecked());
}

bool filled(const QImage& image, double x, double y, double scale)
{
    // Takes a point in the mark's own units and looks up its pixel: at scale 10, (9, 4.5) is pixel
    // (90, 45). More than half opaque counts as filled, which allows for smoothed edges.
    return qAlpha(image.pixel(int(x * scale), int(y * scale))) > 128;
}

TEST(BrandMark, TrayMarkIsAnArchWithEyeHolesAndAnOptionalDot)
{
    const double scale = 10;
    for (bool awake : {false, true}) {
        // 180 pixels at scale 10 give an area of 18 by 18 units. The fill below is needed because
        // a new `QImage` has undefined contents.
        QImage image(180, 180, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(scale, scale);
        painter.setBrush(Qt::black);
        ASSERT_TRUE(drawBrandMark(&painter, awake));
        painter.end();
        EXPECT_TRUE(filled(image, 9, 4.5, scale)) << "top of the arch";
        EXPECT_FALSE(filled(image, 9, 3.5, scale)) << "above the arch";
        EXPECT_FALSE(filled(image, 3, 5, scale)) << "the arch is round on top, not square";
        EXPECT_TRUE(filled(image, 3, 15, scale)) << "flat bottom, straight sides";
        EXPECT_FALSE(filled(image, 7.65, 9.9, scale)) << "left eye is a hole";
        EXPECT_FALSE(filled(image, 11.15, 9.9, scale)) << "right eye is a hole";
        EXPECT_TRUE(filled(image, 9.4, 9.9, scale)) << "between the eyes";
        // The one point whose answer depends on `awake`: empty in the first round, filled in the
        // second.
        EXPECT_EQ(filled(image, 15.7, 3.2, scale), awake) << "the awake dot";
    }
    // Without a painter, or with one that was never begun on a device, nothing can be drawn and
    // the answer is false.
    EXPECT_FALSE(drawBrandMark(nullptr, false));
    QPainter idle;
    EXPECT_FALSE(drawBrandMark(&idle, false));
}

TEST(BrandMark, StatusIconHasTheTraySizes)
{
    const QIcon icon = statusIcon(true, Qt::white);
    for (int side : {16, 22, 24, 32, 48, 64}) EXPECT_TRUE(icon.availableSizes().contains(QSize(side, side))) << side;
    const QImage image = icon.pixmap(QSize(64, 64)).toImage();
    // (32, 20) of 64 is about (9, 5.6) of 18, a little below the top of the arch; the corner pixel
    // must stay clear.
    EXPECT_GT(qAlpha(image.pixel(32, 20)), 128);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
}

TEST(BrandMark, ColouredMarkIsACentredRoundedSquare)
{
    // In a 200 by 100 area the square is 100 wide, from x 50 to 150, with corners of 22.5.
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintBrandMark(painter, QRectF(0, 0, 200, 100));
    painter.end();
    EXPECT_EQ(qAlpha(image.pixel(45, 50)), 0) << "left of the square";
    EXPECT_EQ(qAlpha(image.pixel(155, 50)), 0) << "right of the square";
    // The corner's circle has its centre at (72.5, 22.5). This point is about 29 away from it,
    // beyond the radius of 22.5, so it is cut although it lies within the square's bounds.
    EXPECT_EQ(qAlpha(image.pixel(52, 2)), 0) << "cut by the rounded corner";
    EXPECT_EQ(qAlpha(image.pixel(52, 50)), 255) << "inside the square";
    const QColor top = image.pixelColor(100, 3);
    EXPECT_LT(top.redF(), 0.3) << "dark background at the top";
    const QColor arch = image.pixelColor(100, 95);
    EXPECT_GT(arch.redF(), 0.9) << "warm arch at the bottom";
    EXPECT_LT(arch.blueF(), 0.3);
    // 50 is the left edge of the square and 42 the distance into it.
    const QColor eye = image.pixelColor(50 + 42, 64);
    EXPECT_LT(eye.redF(), 0.2) << "dark eye";
}

} // namespace
