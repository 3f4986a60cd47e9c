/*
 * Holds the text of an action to an exact spelling, because dial slices and options take their
 * stable names from that text and saved arrangements refer to those names. One table covers kinds
 * that carry a payload and another the kinds that are a bare name, and together they account for
 * the whole of allActionKinds() in its order. The rest checks that equality looks at both kind and
 * payload, that option enums give the right labels and values, and that a dial position resolves
 * to the right action.
 */
#include "core/Action.h"
#include "core/Dial.h"

#include <gtest/gtest.h>

using namespace kestrove;
using K = Action::Kind;

TEST(ActionText, PayloadCasesWriteTypeAndCase)
{
    // The payload is written as type and case, so convert with jpg becomes
    // "convert(ImageFormat.jpg)". Three forms need care: double_ loses its trailing underscore, a
    // recipe id comes out in upper case although it is given in lower case, and hours are written
    // as an optional, either "Optional(1.0)" or "nil".
    const std::vector<std::pair<Action, QString>> cases = {
        {Action::convert(ImageFormat::jpg), "convert(ImageFormat.jpg)"},
        {Action::convert(ImageFormat::png), "convert(ImageFormat.png)"},
        {Action::convert(ImageFormat::heic), "convert(ImageFormat.heic)"},
        {Action::compressImage(ImageQuality::small), "compressImage(ImageQuality.small)"},
        {Action::compressImage(ImageQuality::medium), "compressImage(ImageQuality.medium)"},
        {Action::compressImage(ImageQuality::best), "compressImage(ImageQuality.best)"},
        {Action::compressVideo(VideoSize::p1080), "compressVideo(VideoSize.p1080)"},
        {Action::compressVideo(VideoSize::p720), "compressVideo(VideoSize.p720)"},
        {Action::compressVideo(VideoSize::p480), "compressVideo(VideoSize.p480)"},
        {Action::pdfTo(DocFormat::word), "pdfTo(DocFormat.word)"},
        {Action::pdfTo(DocFormat::text), "pdfTo(DocFormat.text)"},
        {Action::document(DocFormat::pdf), "document(DocFormat.pdf)"},
        {Action::document(DocFormat::word), "document(DocFormat.word)"},
        {Action::document(DocFormat::text), "document(DocFormat.text)"},
        {Action::speed(MediaSpeed::half), "speed(MediaSpeed.half)"},
        {Action::speed(MediaSpeed::faster), "speed(MediaSpeed.faster)"},
        {Action::speed(MediaSpeed::double_), "speed(MediaSpeed.double)"},
        // The case name, never the bit rate.
        {Action::compressAudio(AudioSize::small), "compressAudio(AudioSize.small)"},
        {Action::compressAudio(AudioSize::medium), "compressAudio(AudioSize.medium)"},
        {Action::compressAudio(AudioSize::best), "compressAudio(AudioSize.best)"},
        {Action::recipe(QUuid::fromString(QStringLiteral("d4a6d1a1-0000-4000-8000-00000000000a"))),
         "recipe(D4A6D1A1-0000-4000-8000-00000000000A)"},
        {Action::convertVideo(VideoFormat::mp4), "convertVideo(VideoFormat.mp4)"},
        {Action::convertVideo(VideoFormat::mov), "convertVideo(VideoFormat.mov)"},
        {Action::convertAudio(AudioFormat::m4a), "convertAudio(AudioFormat.m4a)"},
        {Action::convertAudio(AudioFormat::wav), "convertAudio(AudioFormat.wav)"},
        {Action::convertAudio(AudioFormat::aiff), "convertAudio(AudioFormat.aiff)"},
        {Action::convertAudio(AudioFormat::flac), "convertAudio(AudioFormat.flac)"},
        {Action::screenshot(ShotKind::area), "screenshot(ShotKind.area)"},
        {Action::screenshot(ShotKind::window), "screenshot(ShotKind.window)"},
        {Action::screenshot(ShotKind::screen), "screenshot(ShotKind.screen)"},
        {Action::awake(1.0), "awake(hours: Optional(1.0))"},
        {Action::awake(3.0), "awake(hours: Optional(3.0))"},
        {Action::awake(0.25), "awake(hours: Optional(0.25))"},
        {Action::awake(std::nullopt), "awake(hours: nil)"},
    };
    // EXPECT rather than ASSERT, so one wrong spelling does not hide the others.
    for (const auto& [action, text] : cases) EXPECT_EQ(actionText(action), text);
}

TEST(ActionText, CasesWithoutPayloadAreTheirNamesInOrder)
{
    // The order matters as much as the spelling: entry i must be the kind at position 12 + i. A
    // new kind without payload has to be added here at the same place it takes in
    // allActionKinds(). The kind float_ appears as "float", without the underscore.
    const QStringList names = {
        "removeBackground", "mergePDF",    "compressPDF", "gif",          "crop",       "resize",      "imagesToPDF",
        "readText",         "readCode",    "shareSafely", "sign",         "annotate",   "backdrop",    "collage",
        "organizePDF",      "pageNumbers", "searchable",  "cutMedia",     "joinMedia",  "cropVideo",   "frames",
        "fitVideo",         "duplicate",   "info",        "emoji",        "music",      "splitPDF",    "password",
        "pagesToImages",    "pdfText",     "removeSound", "extractSound", "trim",       "more",        "copyPath",
        "airDrop",          "float",       "clipboard",   "moveTo",       "copyTo",     "rename",      "zip",
        "terminal",         "organize",    "uninstall",   "focus",        "keyLock",    "mute",        "darkMode",
        "missionControl",   "displayOff",  "awakeLid",    "awakeOff",     "pickColour", "chooseFiles", "downloads"};
    const auto& kinds = allActionKinds();
    // Must stop the test on a mismatch, since the loop below indexes kinds by the length of names
    // and would run past the end of a shorter list. With 56 names the list has to hold 68 kinds.
    ASSERT_EQ(kinds.size(), 12 + names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The first name, removeBackground, meets kinds[12], and the last, downloads, meets
        // kinds[67].
        const Action action(kinds[12 + i]);
        EXPECT_FALSE(action.hasPayload());
        EXPECT_EQ(actionText(action), names[i]);
    }
    // These actions are built from the kind alone, with no payload value given, and still report a
    // payload: the answer depends on the kind.
    for (qsizetype i = 0; i < 12; ++i) EXPECT_TRUE(Action(kinds[i]).hasPayload()) << i;
}

TEST(ActionText, HoursUseShortestDecimalWithAPoint)
{
    // A whole number keeps one decimal, so awake(1.0) reads "Optional(1.0)" and not "Optional(1)".
    EXPECT_EQ(decimalText(1.0), "1.0");
    EXPECT_EQ(decimalText(0.1), "0.1");
    EXPECT_EQ(decimalText(2.0), "2.0");
    EXPECT_EQ(decimalText(1.5), "1.5");
    // Large values stay in plain notation, with no exponent and no digit grouping.
    EXPECT_EQ(decimalText(100000.0), "100000.0");
    // Sixteen digits are the fewest that read back as the same double.
    EXPECT_EQ(decimalText(1.0 / 3.0), "0.3333333333333333");
}

TEST(ActionEquality, ComparesKindAndPayload)
{
    EXPECT_EQ(Action::awake(std::nullopt), Action::awake(std::nullopt));
    EXPECT_EQ(Action::awake(1.0), Action::awake(1.0));
    EXPECT_NE(Action::awake(1.0), Action::awake(3.0));
    // No hours is a value of its own and equals no number of hours.
    EXPECT_NE(Action::awake(1.0), Action::awake(std::nullopt));
    EXPECT_NE(Action::convert(ImageFormat::jpg), Action::convert(ImageFormat::png));
    // Same payload type, different case.
    EXPECT_NE(Action::pdfTo(DocFormat::word), Action::document(DocFormat::word));
    // Without a payload the kind alone decides.
    EXPECT_EQ(Action(K::more), Action(K::more));
    EXPECT_NE(Action(K::more), Action(K::airDrop));
}

TEST(OptionEnums, TitlesAndFacts)
{
    EXPECT_EQ(title(ImageFormat::heic), "HEIC");
    EXPECT_EQ(extension(ImageFormat::heic), "heic");
    EXPECT_EQ(title(AudioSize::small), "64k");
    EXPECT_EQ(title(AudioSize::best), "128k");
    EXPECT_EQ(audioSizeFromRaw(96), AudioSize::medium);
    // 65 is next to the 64 of the small size, yet gives nothing: a raw value has to match exactly
    // and is not rounded to the nearest size.
    EXPECT_EQ(audioSizeFromRaw(65), std::nullopt);
    EXPECT_EQ(title(MediaSpeed::half), QString::fromUtf8("0.5×"));
    EXPECT_EQ(speedFactor(MediaSpeed::double_), 2.0);
    // The label shown to the user differs from the case name, which actionText writes as
    // "DocFormat.text".
    EXPECT_EQ(title(DocFormat::text), "TXT");
    EXPECT_EQ(title(AudioFormat::flac), "FLAC");
    EXPECT_EQ(extension(AudioFormat::aiff), "aiff");
}

TEST(DialActionAt, ResolvesSliceOrOption)
{
    // The first slice's own action, 720p, is left out of its options on purpose of the check: a
    // result of 720p can then come from nowhere but the slice itself. The second slice has no
    // options at all.
    const Dial dial{"Drop",
                    {DialSlice{"Compress",
                               "s",
                               Action::compressVideo(VideoSize::p720),
                               {DialOption{"1080p", Action::compressVideo(VideoSize::p1080), std::nullopt},
                                DialOption{"Aim", Action(K::fitVideo), QString("scalemass")}},
                               std::nullopt},
                     DialSlice{"Float", "s", Action(K::float_), {}, std::nullopt}},
                    "video"};
    EXPECT_EQ(dial.actionAt({0, std::nullopt}), Action::compressVideo(VideoSize::p720));
    // Both indexes count from zero, so this is the second option of the first slice.
    EXPECT_EQ(dial.actionAt({0, 1}), Action(K::fitVideo));
    EXPECT_EQ(dial.actionAt({1, std::nullopt}), Action(K::float_));
}
