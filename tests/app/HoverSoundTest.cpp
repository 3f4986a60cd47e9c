/*
 * Calls playHoverSound with a recorder in place of the sound output, so what was asked for, in
 * which order and how loud, can be compared afterwards.
 */
#include "app/HoverSound.h"

#include "platform/sound/Sounds.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kestrove;

namespace {

class RecordingSounds final : public platform::Sounds {
public:
    void play(platform::Sound sound, double volume) override { played.push_back({sound, volume}); }
    std::vector<std::pair<platform::Sound, double>> played;
};

} // namespace

TEST(HoverSound, EachSettingPlaysItsOwnSoundQuietlyAndOffPlaysNothing)
{
    RecordingSounds sounds;
    playHoverSound(HoverSound::off, sounds);
    EXPECT_TRUE(sounds.played.empty());
    for (HoverSound s : {HoverSound::soft, HoverSound::tick, HoverSound::drop, HoverSound::soft})
        playHoverSound(s, sounds);
    // ASSERT stops the test here on a wrong count, because the lines below index four entries and
    // would read past the end of a shorter list.
    ASSERT_EQ(sounds.played.size(), 4u);
    EXPECT_EQ(sounds.played[0].first, platform::Sound::hoverSoft);
    EXPECT_EQ(sounds.played[1].first, platform::Sound::hoverTick);
    EXPECT_EQ(sounds.played[2].first, platform::Sound::hoverDrop);
    EXPECT_EQ(sounds.played[3].first, platform::Sound::hoverSoft); // each call plays again
    for (const auto& [sound, volume] : sounds.played) EXPECT_DOUBLE_EQ(volume, 0.18);
}
