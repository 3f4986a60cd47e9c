#include "platform/sound/Sounds.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kestrove::platform;

TEST(Sounds, EverySoundIsInTheFreedesktopThemeAndPlayingNeverFails)
{
    for (Sound s : {Sound::hoverSoft, Sound::hoverTick, Sound::hoverDrop, Sound::done}) {
        const QString name = themeName(s);
        EXPECT_TRUE(QFile::exists("/usr/share/sounds/freedesktop/stereo/" + name + ".oga")) << name.toStdString();
        // There is no sound server here: the sound is skipped, and the call returns.
        systemSounds().play(s, 0.18);
    }
    EXPECT_NE(themeName(Sound::hoverSoft), themeName(Sound::hoverTick));
    EXPECT_NE(themeName(Sound::hoverTick), themeName(Sound::hoverDrop));
}
