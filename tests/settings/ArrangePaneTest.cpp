/*
 * Drives the pane that arranges the tools of a dial, by clicking its rows and comparing three
 * views of the result: the list in the pane, the dial as it would be shown, and the settings file.
 * orderedSlices() gives the list, where a tool that is off keeps its place; arranged() gives the
 * dial, where it is left out. Rows are rebuilt after a change, so the helpers find rows and
 * buttons by object name each time. A dial with nothing changed has no entry in the file, and the
 * reset button is enabled just when there is something to undo.
 */
#include "settings/ArrangePane.h"

#include "SettingsFixtures.h"
#include "dial/DialModel.h"
#include "settings/SettingsControls.h"

#include <QLayout>
#include <QPushButton>
#include <QTest>

using namespace kestrove;

namespace {

class ArrangePaneAsUsed : public test::SettingsFile {
protected:
    // Called by each test rather than by SetUp, so that a test can store preferences before the
    // pane is built from them.
    void open(DialChoice choice = DialChoice::image)
    {
        pane = std::make_unique<ArrangePane>(*settings, choice, model);
        pane->resize(396, 900);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    }
    // The order as computed from the preferences in memory, including tools that are off; it
    // doesn't read the widgets.
    QStringList names() const
    {
        QStringList out;
        for (const DialSlice& s : orderedSlices(pane->choice(), settings->prefs())) out << s.stableName();
        return out;
    }
    // The row of a tool as it is shown now (rows are made again after every change).
    QWidget* row(const QString& name) const
    {
        // More than one widget can carry the same name around a rebuild, and the visible one is
        // the current row. The pane must be shown, or nothing is found.
        for (QWidget* w : pane->findChildren<QWidget*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // Null when the row or the button in it isn't there; click() turns that into a test failure.
    QAbstractButton* button(const QString& rowName, const char* which) const
    {
        QWidget* r = row(rowName);
        return r ? r->findChild<QAbstractButton*>(QString::fromLatin1(which)) : nullptr;
    }
    // Runs the queued events after the click, so the pane has settled before the next check. A
    // button fetched earlier may belong to a row that was replaced: look it up again for each
    // click.
    void click(QAbstractButton* b)
    {
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        QCoreApplication::processEvents();
    }

    // Declared before the pane that uses it, so it is destroyed after the pane.
    DialModel model;
    std::unique_ptr<ArrangePane> pane;
};

TEST_F(ArrangePaneAsUsed, ReorderSwitchOffAToolAndAnOptionThenResetAllLandInTheFile)
{
    open();
    const QStringList before = names();
    // The test uses the first three tools and the last one as different tools, which takes at
    // least four.
    ASSERT_GE(before.size(), 4);
    EXPECT_FALSE(pane->resetButton()->isEnabled());
    EXPECT_FALSE(button(before[0], "moveUp")->isEnabled());
    EXPECT_FALSE(button(before.last(), "moveDown")->isEnabled());

    // Moving the second tool up swaps it with the first: a, b, c, d becomes b, a, c, d.
    click(button(before[1], "moveUp"));
    QStringList swapped = before;
    swapped.swapItemsAt(0, 1);
    EXPECT_EQ(names(), swapped);
    EXPECT_EQ(reread().dials.value(QStringLiteral("image")).order, swapped); // the whole list, in the file
    EXPECT_TRUE(pane->resetButton()->isEnabled());

    const QString tool = before[2];
    click(button(tool, "toolSwitch"));
    EXPECT_TRUE(reread().dials.value(QStringLiteral("image")).off.contains(tool));
    // The dial itself must skip the tool, while the list checked next still has it, or there would
    // be no row to switch it on again.
    for (const DialSlice& s : arranged(dialForChoice(DialChoice::image), settings->prefs()).slices)
        EXPECT_NE(s.stableName(), tool);
    EXPECT_EQ(names().size(), before.size()) << "a tool that is off stays in the list";

    // Unfold a tool's options and switch the first one off.
    QString withOptions;
    for (const DialSlice& s : orderedSlices(DialChoice::image, settings->prefs()))
        if (!s.options.isEmpty() && s.stableName() != tool) {
            // The tool just switched off is passed over, so the option is tested on a tool that is
            // still on.
            withOptions = s.stableName();
            break;
        }
    ASSERT_FALSE(withOptions.isEmpty());
    auto* chevron = qobject_cast<IconButton*>(button(withOptions, "options"));
    ASSERT_NE(chevron, nullptr);
    EXPECT_EQ(chevron->symbol(), QStringLiteral("chevron.down"));
    click(chevron);
    // Looked up anew, because unfolding changes the rows and the old chevron pointer may no longer
    // be the one shown.
    EXPECT_EQ(qobject_cast<IconButton*>(button(withOptions, "options"))->symbol(), QStringLiteral("chevron.up"));
    const DialSlice slice = [&] {
        for (const DialSlice& s : orderedSlices(DialChoice::image, settings->prefs()))
            if (s.stableName() == withOptions) return s;
        return DialSlice{};
    }();
    // The same key names the option's row and marks the option as off in the file.
    const QString key = optionKey(slice, slice.options.first());
    QWidget* optionRow = row(key);
    ASSERT_NE(optionRow, nullptr);
    // The row's own offset and its inner margin together make the indent that sets options apart
    // from tools.
    EXPECT_GE(optionRow->geometry().left() + optionRow->layout()->contentsMargins().left(), 41);
    click(optionRow->findChild<QAbstractButton*>(QStringLiteral("optionSwitch")));
    EXPECT_TRUE(reread().dials.value(QStringLiteral("image")).offOptions.contains(key));

    click(pane->resetButton());
    // Reset removes the dial's whole entry, and with it the order, the tools that are off and the
    // options that are off.
    EXPECT_FALSE(reread().dials.contains(QStringLiteral("image")));
    EXPECT_EQ(names(), before);
    EXPECT_FALSE(pane->resetButton()->isEnabled());
}

TEST_F(ArrangePaneAsUsed, ADialKeepsTwoToolsAndAToolSwitchedBackLeavesNothingStored)
{
    open();
    const QStringList all = names();
    // Everything off but three tools.
    change([&](Prefs& p) {
        DialPrefs a;
        // Starts at 3, so tools 0, 1 and 2 stay on: one more than the minimum.
        for (int i = 3; i < all.size(); ++i) a.off.insert(all[i]);
        p.dials.insert(QStringLiteral("image"), a);
    });
    EXPECT_EQ(pane->toolsGroup()->noteText(), QString());
    // Leaves two tools on. From here the switches of those two are locked and the note gives the
    // reason.
    click(button(all[0], "toolSwitch"));
    EXPECT_EQ(pane->toolsGroup()->noteText(), QStringLiteral("A dial keeps at least two tools."));
    EXPECT_FALSE(button(all[1], "toolSwitch")->isEnabled());
    EXPECT_FALSE(button(all[2], "toolSwitch")->isEnabled());
    EXPECT_TRUE(button(all[0], "toolSwitch")->isEnabled()) << "a tool that is off can always come back";

    // Three are on again, so the note goes and the switches unlock.
    click(button(all[0], "toolSwitch"));
    EXPECT_EQ(pane->toolsGroup()->noteText(), QString());
    EXPECT_TRUE(button(all[1], "toolSwitch")->isEnabled());

    // With nothing else stored, off and on again removes the dial's entry.
    click(pane->resetButton());
    click(button(all[1], "toolSwitch"));
    click(button(all[1], "toolSwitch"));
    // An entry that says nothing is dropped rather than stored empty, which is also what keeps the
    // reset button disabled.
    EXPECT_FALSE(reread().dials.contains(QStringLiteral("image")));
    EXPECT_FALSE(pane->resetButton()->isEnabled());
}

TEST_F(ArrangePaneAsUsed, ANameThatMatchesNoToolIsNotWrittenAgain)
{
    change([](Prefs& p) {
        DialPrefs a;
        // Stored names can outlive the tools they stood for; the list has to ignore them.
        a.order = {QStringLiteral("gone"), QStringLiteral("alsoGone")};
        p.dials.insert(QStringLiteral("image"), a);
    });
    open();
    const QStringList shown = names();
    EXPECT_FALSE(shown.contains(QStringLiteral("gone")));
    // A move stores the order from the tools on show, so the stale name drops out with the first
    // change.
    click(button(shown[1], "moveUp"));
    EXPECT_FALSE(reread().dials.value(QStringLiteral("image")).order.contains(QStringLiteral("gone")));
}

TEST_F(ArrangePaneAsUsed, TheToolUnderThePointerInThePreviewIsLit)
{
    open();
    // A selection is an index into the model's slices, so the model needs its dial before anything
    // can be selected.
    model.setDial(arranged(dialForChoice(DialChoice::image), settings->prefs()));
    const DialSlice second = model.dial().slices[1];
    EXPECT_FALSE(pane->isPreviewSelected(second));
    // Index 1 with no option selects the second tool itself.
    model.setSelection(DialSelection{1, std::nullopt});
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane->isPreviewSelected(second));
    EXPECT_FALSE(pane->isPreviewSelected(model.dial().slices[0]));
    model.setSelection(DialSelection{99, std::nullopt}); // outside the dial: nothing lit
    EXPECT_FALSE(pane->isPreviewSelected(second));
}

} // namespace
