#include "MediaToolsSupport.h"

#include "support/Failures.h"
#include "tools/FitVideo.h"
#include "tools/ToolError.h"

#include <QFileInfo>

using namespace kestrove;
using kestrove::testing::ClipSpec;
using kestrove::testing::clipWith;
using kestrove::testing::formatTags;
using kestrove::testing::phoneTags;

using kestrove::testing::failureOf;

namespace {

// Stands in for the encoder: writes files of the sizes it is told, one per encode, and keeps
// the plans it was given.
struct FakeEncoder {
    explicit FakeEncoder(std::vector<qint64> made) : sizes(std::move(made)) {}
    std::vector<qint64> sizes;
    std::vector<FitPlan> plans;

    FitEncoder encoder()
    {
        return [this](const JobContext&, const QString&, const platform::MediaInfo&, const FitPlan& plan,
                      const QString& destination) {
            const qint64 size = sizes[std::min(plans.size(), sizes.size() - 1)];
            plans.push_back(plan);
            QFile file(destination);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(size, 'x'));
        };
    }
};

class FitVideo : public kestrove::testing::MediaSuite {};

} // namespace

TEST(FitBudget, PlansBitRatesAndSize)
{
    struct Case {
        qint64 target;
        bool sound;
        double length, width, height, fps;
        std::optional<FitPlan> plan;
    };
    const Case cases[] = {
        // Generous: the sound is capped, the picture keeps its size.
        {100'000'000, true, 60, 1920, 1080, 30, FitPlan{12'405'333, 128'000, 1920, 1080}},
        {5'000'000, true, 60, 1920, 1080, 30, FitPlan{551'466, 75'199, 770, 434}},
        // No sound: every bit goes to the picture.
        {5'000'000, false, 60, 1920, 1080, 30, FitPlan{626'666, 0, 822, 462}},
        // A small target raises the sound to its floor, which comes off the picture.
        {1'000'000, true, 60, 1920, 1080, 30, FitPlan{93'333, 32'000, 318, 178}},
        // Too few bits left for the picture.
        {500'000, true, 60, 1920, 1080, 30, std::nullopt},
        // The picture would be narrower than 120 pixels.
        {486'702, false, 60, 480, 1920, 60, std::nullopt},
        // A picture 100 wide never gets a plan, however large the target.
        {10'000'000, false, 10, 100, 100, 30, std::nullopt},
        // A 0.05 s video counts as 0.1 s.
        {100'000, false, 0.05, 320, 180, 30, FitPlan{7'520'000, 0, 320, 180}},
        {100'000, false, std::nan(""), 320, 180, 30, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const auto plan = fitBudget(c.target, c.sound, c.length, c.width, c.height, c.fps);
        EXPECT_EQ(plan, c.plan);
    }
}

TEST_F(FitVideo, RetriesWithACorrectedTargetUntilItFits)
{
    const QString source = clip("clip.mp4");
    const qint64 size = QFileInfo(source).size();
    const qint64 target = size / 2;

    // 6 % over, then under: the second plan aims at 0.95 / 1.06 of the target.
    FakeEncoder fake({qint64(target * 1.06), target - 10});
    const QString placed = kestrove::fitVideo(context(), source, target, fake.encoder());
    EXPECT_EQ(QFileInfo(placed).fileName(), "clip compressed.mp4");
    ASSERT_EQ(fake.plans.size(), 2u);
    const double corrected = double(qint64(double(target) * double(target) / double(qint64(target * 1.06)) * 0.95));
    EXPECT_EQ(fake.plans[1], fitBudget(qint64(corrected), true, probe(source).duration, 320, 180, 30));
    EXPECT_LT(fake.plans[1].videoBitRate, fake.plans[0].videoBitRate);
    QFile::remove(placed);

    // Too large four times: no fifth encode, nothing left behind.
    FakeEncoder stubborn({target + 1});
    EXPECT_EQ(failureOf([&] { kestrove::fitVideo(context(), source, target, stubborn.encoder()); }),
              "That's too small for this video");
    EXPECT_EQ(stubborn.plans.size(), 4u);
    EXPECT_FALSE(QFile::exists(path("clip compressed.mp4")));
    expectNoTemporaryFiles();

    // An encoder that writes nothing has not made a file that fits.
    FakeEncoder empty({0});
    EXPECT_EQ(failureOf([&] { kestrove::fitVideo(context(), source, target, empty.encoder()); }),
              "This video can't be exported");
    expectNoTemporaryFiles();
}

TEST_F(FitVideo, RefusesWhatItCantShrink)
{
    const QString source = clip("clip.mp4");
    const qint64 size = QFileInfo(source).size();
    FakeEncoder never({1});
    EXPECT_EQ(failureOf([&] { kestrove::fitVideo(context(), source, size, never.encoder()); }),
              "It's already under that size");
    // A file whose size can't be read is not "already small enough".
    EXPECT_EQ(failureOf([&] { kestrove::fitVideo(context(), path("gone.mp4"), 1000, never.encoder()); }),
              "This file can't be read");
    const QString song = clip("song.m4a", clipWith([](ClipSpec& c) { c.picture = false; }));
    EXPECT_EQ(failureOf([&] { kestrove::fitVideo(context(), song, 10, never.encoder()); }), "This file can't be read");
    EXPECT_EQ(failureOf([&] { kestrove::fitVideo(context(), source, 1000, never.encoder()); }),
              "That's too small for this video");
    EXPECT_TRUE(never.plans.empty());
}

TEST_F(FitVideo, EncodesUnderTheTargetAndKeepsTheTurn)
{
    const QString source = clip("portrait.mp4", clipWith([](ClipSpec& c) {
                                    c.seconds = 2;
                                    c.rotation = 90;
                                    c.width = 640;
                                    c.height = 360;
                                }));
    const qint64 target = QFileInfo(source).size() / 3;
    const QString placed = kestrove::fitVideo(context(), source, target);
    EXPECT_LE(QFileInfo(placed).size(), target);
    const auto info = probe(placed);
    ASSERT_TRUE(info.video && info.audio);
    // Planned and encoded on the coded picture; the player still turns it upright.
    EXPECT_EQ(info.video->rotation, 90);
    EXPECT_GT(info.video->width, info.video->height);
    EXPECT_EQ(info.audio->sampleRate, 44100);
    EXPECT_EQ(info.audio->channels, 2);
    EXPECT_NEAR(info.duration, 2.0, 0.05);
    expectNoTemporaryFiles();
}

TEST_F(FitVideo, LeavesThePlaceBehindAndKeepsTitleAndTime)
{
    const QString source = clip("filmed.mp4", clipWith([](ClipSpec& c) { c.codecs = phoneTags(); }));
    ASSERT_TRUE(formatTags(source).contains("location"));
    const auto tags = formatTags(kestrove::fitVideo(context(), source, QFileInfo(source).size() / 2));
    EXPECT_FALSE(tags.contains("location")) << tags["location"].toStdString();
    EXPECT_FALSE(tags.contains("location-eng"));
    EXPECT_EQ(tags.value("title"), "Harbour walk");
    EXPECT_EQ(tags.value("creation_time"), "2024-05-01T10:00:00.000000Z");
}
