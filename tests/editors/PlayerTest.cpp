#include "editors/Player.h"

#include <QMediaPlayer>
#include <QPushButton>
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

} // namespace
