#include "editors/Player.h"

#include "support/MediaClips.h"

#include <QMediaPlayer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVideoWidget>

#include <gtest/gtest.h>

using namespace kestrove;

namespace {

TEST(Player, ShowsAnotherPlayerAndLeavesTheSameOneAlone)
{
    QMediaPlayer first;
    QMediaPlayer second;
    Player view(&first);
    EXPECT_EQ(first.videoOutput(), view.videoView());
    EXPECT_TRUE(view.playButton()->isEnabled());

    // Given again, the player is not touched: its output stays as the sheet set it.
    first.setVideoOutput(nullptr);
    view.setPlayer(&first);
    EXPECT_EQ(first.videoOutput(), nullptr);

    view.setPlayer(&second);
    EXPECT_EQ(view.player(), &second);
    EXPECT_EQ(second.videoOutput(), view.videoView());

    view.setPlayer(nullptr);
    EXPECT_FALSE(view.playButton()->isEnabled());
}

TEST(Player, AnAbsentPlayerShowsNothingToPlay)
{
    Player view;
    EXPECT_EQ(view.player(), nullptr);
    EXPECT_FALSE(view.playButton()->isEnabled());
    view.show();
    EXPECT_TRUE(view.videoView()->isVisible());
}

// The grey of the middle of the still shown in place of the video; -1 while none is shown.
int stillGrey(Player& view)
{
    if (!view.stillView()->isVisible()) return -1;
    const QImage shown = view.stillView()->grab().toImage();
    return qGray(shown.pixel(shown.rect().center()));
}

// A player that has never played paints nothing of its own: a paused seek shows the frame
// there as a still, the last of quick seeks wins, and playing gives the video its place back.
TEST(Player, APausedSeekShowsItsFrameUntilThePlayerPlays)
{
    QTemporaryDir dir;
    const QString clip = kestrove::testing::makeClip(dir.filePath(QStringLiteral("counting.mp4")),
                                                     kestrove::testing::clipWith([](kestrove::testing::ClipSpec& c) {
                                                         c.frameRate = 10;
                                                         c.sound = false;
                                                         c.videoFilter = kestrove::testing::countingFrames();
                                                     }));
    QMediaPlayer player;
    player.setSource(QUrl::fromLocalFile(clip));
    Player view(&player);
    view.setFixedSize(320, 220);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.showFrameAt(0.5);
    view.showFrameAt(1.5);
    // Frame 15 is grey 174 or so, frame 5 about 58.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stillGrey(view) > 150; }, 20000)) << stillGrey(view);
    QTest::qWait(300);
    EXPECT_GT(stillGrey(view), 150);
    EXPECT_FALSE(view.videoView()->isVisible());

    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.videoView()->isVisible(); }, 10000));
    EXPECT_FALSE(view.stillView()->isVisible());
}

} // namespace
