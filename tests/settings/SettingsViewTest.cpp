/*
 * Opens the whole settings window and follows changes in both directions: clicks on tabs, pills
 * and controls down to the stored settings, and changes to the settings back up to the preview and
 * panes. A test makes any starting settings first, calls open(), then uses hover() and click() in
 * place of a pointer. The preview is checked through its model for selection and content, and
 * through rendered pictures where only the drawing can tell. Panes are fetched from the window
 * after a tab is chosen.
 */
#include "settings/SettingsView.h"

#include "SettingsFixtures.h"
#include "dial/DialView.h"
#include "settings/AppPane.h"
#include "settings/ArrangePane.h"
#include "settings/KeysPane.h"
#include "settings/LookPane.h"
#include "settings/RecipesPane.h"
#include "settings/SavingPane.h"
#include "settings/SettingsControls.h"

#include "core/Colour.h"

#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QTest>

using namespace kestrove;

namespace {

// The window is declared after the clips it is given, so it is destroyed first.
class SettingsViewAsUsed : public test::SettingsFile {
protected:
    void open()
    {
        window = std::make_unique<SettingsView>(*settings, ports, &clips);
        window->present();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The preview's dial as it comes to rest.
    QImage dialPicture() const
    {
        DialView& view = window->preview().view();
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        view.renderSettled(p);
        return image;
    }
    QPoint centre() const { return window->preview().rect().center(); }
    // Takes an offset from the middle of the preview, with negative y upwards. Halving the width
    // as a real number avoids the rounding in QRect::center(): a width of 668 gives 334, while
    // center() gives 333.
    void hover(QPointF offset)
    {
        const QPoint at =
            (QPointF(window->preview().width() / 2.0, window->preview().height() / 2.0) + offset).toPoint();
        // A move to where the pointer already is reports nothing: come from one point aside.
        QTest::mouseMove(&window->preview(), at + QPoint(1, 1));
        QTest::mouseMove(&window->preview(), at);
        // Lets queued events run, so that the caller can check the result straight away.
        QCoreApplication::processEvents();
    }
    void click(QAbstractButton* b)
    {
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        QCoreApplication::processEvents();
    }

    test::FakeClips clips;
    std::unique_ptr<SettingsView> window;
};

TEST_F(SettingsViewAsUsed, OpensOnTheDialTabWithTheImagesDialAsArrangedByDay)
{
    // Takes the slice that stands second by default and puts it first. With the first slice the
    // order would be the same with or without the stored arrangement, and the check below would
    // prove nothing.
    const QString first = orderedSlices(DialChoice::image, settings->prefs()).at(1).stableName();
    change([&](Prefs& p) { p.dials.insert(QStringLiteral("image"), DialPrefs{{first}, {}, {}}); });
    open();
    EXPECT_EQ(window->size(), QSize(1120, 740));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kestrove Settings"));
    EXPECT_EQ(window->tab(), SettingsTab::dial);
    EXPECT_TRUE(qobject_cast<ArrangePane*>(window->pane()));
    EXPECT_EQ(window->choice(), DialChoice::image);
    EXPECT_TRUE(window->preview().pill(DialChoice::image)->on());
    EXPECT_EQ(window->previewModel().dial(), arranged(dialForChoice(DialChoice::image), settings->prefs()));
    EXPECT_EQ(window->previewModel().dial().slices.first().stableName(), first);
    EXPECT_TRUE(window->previewModel().visible());
    EXPECT_FALSE(window->preview().scenery().evening());
    // The column is 440 wide; the preview fills the rest but the 12-point margins.
    EXPECT_EQ(window->preview().width(), 1120 - 440 - 12);
    // The window keeps its own dark look whatever the desktop's theme.
    EXPECT_EQ(window->palette().color(QPalette::Window), darkBackground());
    EXPECT_EQ(window->pane()->style()->name(), QStringLiteral("fusion"));
}

TEST_F(SettingsViewAsUsed, HoverSelectsWithTheDialsHitTestAndPlaysItsSoundOnlyOnAChange)
{
    change([](Prefs& p) { p.hoverSound = HoverSound::tick; });
    open();
    hover({0, -85}); // over the top slice
    ASSERT_TRUE(window->previewModel().selection());
    EXPECT_EQ(window->previewModel().selection()->slice, 0);
    // The whole list is compared, so the extra move inside hover() must not have caused a second
    // sound.
    EXPECT_EQ(ports.played, QList<HoverSound>{HoverSound::tick});
    hover({4, -80}); // the same slice
    hover({0, 0});   // the empty centre
    EXPECT_FALSE(window->previewModel().selection());
    // Neither moving within the slice nor leaving it for the centre adds a sound; a newly selected
    // slice does.
    EXPECT_EQ(ports.played.size(), 1);
    hover({0, -85});
    // hover() stays inside the preview, so leaving it is imitated by sending the event directly.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&window->preview(), &leave);
    EXPECT_FALSE(window->previewModel().selection());
}

TEST_F(SettingsViewAsUsed, TheHitTestIsAtScaleOneWhateverTheSize)
{
    change([](Prefs& p) { p.size = 1.4; });
    open();
    // The hub ends 48 points out at scale 1, 67.2 on a dial drawn at 1.4.
    hover({0, -62});
    // The offset is divided by the size before the test: 62 / 1.4 is about 44.3, inside the hub of
    // 48, while 70 / 1.4 is 50, just outside it. Without the division, 62 would already select a
    // slice.
    EXPECT_FALSE(window->previewModel().selection());
    hover({0, -70});
    EXPECT_TRUE(window->previewModel().selection());
}

TEST_F(SettingsViewAsUsed, ALookChangeKeepsTheHoveredSliceAndAToolChangeClearsIt)
{
    open();
    hover({0, -85});
    ASSERT_TRUE(window->previewModel().selection());
    // Style and accent alter the drawing but not the slices, so the selected index still means the
    // same tool.
    change([](Prefs& p) {
        p.style = DialStyle::bloom;
        p.accent = QStringLiteral("#7FD1FF");
    });
    EXPECT_TRUE(window->previewModel().selection());
    const QString tool = window->previewModel().dial().slices.at(2).stableName();
    // Hides the third slice while the first is hovered. A selection is held as an index, and with
    // another list of slices an old index could point to a different tool, so it is dropped even
    // though the first slice stays.
    change([&](Prefs& p) { p.dials.insert(QStringLiteral("image"), DialPrefs{{}, {tool}, {}}); });
    EXPECT_FALSE(window->previewModel().selection());
    for (const DialSlice& s : window->previewModel().dial().slices) EXPECT_NE(s.stableName(), tool);
}

TEST_F(SettingsViewAsUsed, StyleAccentAndSizeFromTheLookTabChangeThePreviewsPixels)
{
    open();
    click(window->tabButton(SettingsTab::look));
    // The pane is fetched after the click on its tab; the cast gives null if another pane is
    // showing.
    auto* look = qobject_cast<LookPane*>(window->pane());
    ASSERT_NE(look, nullptr);
    QImage before = dialPicture();

    click(look->styleCard(DialStyle::orbit));
    EXPECT_EQ(reread().style, DialStyle::orbit);
    QImage now = dialPicture();
    EXPECT_NE(now, before);

    // The accent shows on the slice under the pointer (which a click elsewhere moved away).
    hover({0, -85});
    ASSERT_TRUE(window->previewModel().selection());
    before = dialPicture();
    click(look->swatch(2));
    EXPECT_EQ(reread().accent, QStringLiteral("#7FD1FF"));
    // Both pictures are taken with the top slice lit, so the difference between them comes from
    // the accent and not from the hover.
    hover({0, -85});
    ASSERT_TRUE(window->previewModel().selection());
    now = dialPicture();
    EXPECT_NE(now, before);
    before = now;

    // End and Home take the slider to its limits, 1.4 and 0.8. The view measures 460 at scale 1,
    // so 460 * 1.4 gives 644 and 460 * 0.8 gives 368.
    QTest::keyClick(look->sizeSlider(), Qt::Key_End);
    EXPECT_DOUBLE_EQ(reread().size, 1.4);
    EXPECT_EQ(look->sizeText()->text(), QStringLiteral("140%"));
    EXPECT_EQ(window->preview().view().size(), QSize(644, 644));
    QTest::keyClick(look->sizeSlider(), Qt::Key_Home);
    EXPECT_DOUBLE_EQ(reread().size, 0.8);
    EXPECT_EQ(look->sizeText()->text(), QStringLiteral("80%"));
    EXPECT_EQ(window->preview().view().size(), QSize(368, 368));
}

TEST_F(SettingsViewAsUsed, LookChoicesAndSwitchesAreStoredAndTheSoundPlaysOnce)
{
    open();
    click(window->tabButton(SettingsTab::look));
    auto* look = qobject_cast<LookPane*>(window->pane());
    ASSERT_NE(look, nullptr);
    // Segments are found by the enum's number, so their order must follow the enum. The two texts
    // check that.
    EXPECT_EQ(look->materialChoice()->segment(int(DialMaterial::clear))->text(), QStringLiteral("Clear"));
    EXPECT_EQ(look->soundChoice()->segment(int(HoverSound::tick))->text(), QStringLiteral("Tick"));
    click(look->modeChoice()->segment(int(DialMode::light)));
    click(look->materialChoice()->segment(int(DialMaterial::frosted)));
    click(look->motionChoice()->segment(int(DialMotion::fade)));
    click(look->soundChoice()->segment(int(HoverSound::off)));
    // Comparing the full list also shows that the mode, material and motion clicks asked for no
    // sound.
    EXPECT_EQ(ports.played, QList<HoverSound>{HoverSound::off}); // asked for, and off plays nothing
    click(look->soundChoice()->segment(int(HoverSound::soft)));
    // Read once after all the clicks: storing a later choice must not undo an earlier one.
    const Prefs p = reread();
    EXPECT_EQ(p.mode, DialMode::light);
    EXPECT_EQ(p.material, DialMaterial::frosted);
    EXPECT_EQ(p.motion, DialMotion::fade);
    EXPECT_EQ(p.hoverSound, HoverSound::soft);
    EXPECT_EQ(ports.played.last(), HoverSound::soft);
    // A preset spelt in lower case is still that preset.
    change([](Prefs& prefs) { prefs.accent = QStringLiteral("#ff6b52"); });
    EXPECT_TRUE(look->swatch(0)->isChecked());
}

TEST_F(SettingsViewAsUsed, TheChoiceBarSwitchesTheDialThePreviewAndTheDialTabShow)
{
    open();
    // Watches from after open(), so the dial built at the start is not counted.
    QSignalSpy rebuilt(&window->previewModel(), &DialModel::dialChanged);
    click(window->preview().pill(DialChoice::image)); // already on: nothing rebuilt
    EXPECT_EQ(rebuilt.count(), 0);
    // Gives the next check a selection to lose.
    hover({0, -85});
    window->setChoice(DialChoice::pdf);
    EXPECT_FALSE(window->previewModel().selection()) << "another dial: the selection goes";
    // The PDF pill is already on, so this click must leave the choice as it is.
    click(window->preview().pill(DialChoice::pdf));
    EXPECT_EQ(window->choice(), DialChoice::pdf);
    EXPECT_FALSE(window->previewModel().selection());
    EXPECT_EQ(window->previewModel().dial().key, QStringLiteral("pdf"));
    auto* arrange = qobject_cast<ArrangePane*>(window->pane());
    ASSERT_NE(arrange, nullptr);
    // The pane on the Dial tab has to follow the choice too, or it would arrange a different dial
    // from the one previewed.
    EXPECT_EQ(arrange->choice(), DialChoice::pdf);
    click(window->preview().sceneToggle());
    EXPECT_TRUE(window->evening());
    EXPECT_TRUE(window->preview().scenery().evening());
}

TEST_F(SettingsViewAsUsed, EveryTabShowsItsPane)
{
    open();
    click(window->tabButton(SettingsTab::keys));
    EXPECT_TRUE(qobject_cast<KeysPane*>(window->pane()));
    // Checks both buttons, since choosing one tab must also release the one before.
    EXPECT_TRUE(window->tabButton(SettingsTab::keys)->isChecked());
    EXPECT_FALSE(window->tabButton(SettingsTab::dial)->isChecked());
    click(window->tabButton(SettingsTab::saving));
    EXPECT_TRUE(qobject_cast<SavingPane*>(window->pane()));
    click(window->tabButton(SettingsTab::recipes));
    EXPECT_TRUE(qobject_cast<RecipesPane*>(window->pane()));
    click(window->tabButton(SettingsTab::app));
    EXPECT_TRUE(qobject_cast<AppPane*>(window->pane()));
}

TEST_F(SettingsViewAsUsed, ALanguageChangeRetitlesEverything)
{
    open();
    click(window->tabButton(SettingsTab::look));
    // Changes the setting from outside the panes; the window must notice and renew its texts
    // without being reopened. The interface language is shared by the whole process, so the
    // fixture puts it back to English after the test.
    change([](Prefs& p) { p.language = AppLanguage::turkish; });
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kestrove Ayarları"));
    EXPECT_EQ(window->tabButton(SettingsTab::look)->text(), QStringLiteral("Görünüm"));
    // The preview stands outside the panes, so its pills are checked separately.
    EXPECT_EQ(window->preview().pill(DialChoice::image)->text(), QStringLiteral("Görseller"));
    EXPECT_TRUE(qobject_cast<LookPane*>(window->pane())) << "the same tab, its texts made again";
}

} // namespace
