/*
 * Pins the full contents of the dials for each kind of file and of the quick dial: order, titles,
 * stable names, symbols and default actions. A dial is flattened into one line of text per slice,
 * so a whole dial can be compared with a readable list. Further tests cover what may vary between
 * builds of the same dial, namely the file count, the running states of the quick tools and the
 * interface language. The language is a global switch that is read while a dial is built, so it
 * has to be set before the dial is made.
 */
#include "core/FileDials.h"
#include "core/Texts.h"

#include <gtest/gtest.h>

using namespace kestrove;
using K = Action::Kind;

namespace {

// A slice as "Title[stable name]", followed by its options as "Title=stable name".
QString describe(const DialSlice& slice)
{
    // For example, the audio dial's trim slice gives "Trim[trim]", with no braces because it has
    // no options, while a slice with options goes on with " {Trim=trim, Split=cutMedia,
    // Crop=cropVideo}".
    QStringList options;
    for (const DialOption& option : slice.options) options << option.title + u'=' + option.stableName();
    QString text = slice.title + u'[' + slice.stableName() + u']';
    if (!options.isEmpty()) text += QStringLiteral(" {") + options.join(QStringLiteral(", ")) + u'}';
    return text;
}

// Keeps the order of the slices, so a slice that moves fails the comparison just as a missing one
// does.
QStringList describe(const Dial& dial)
{
    QStringList slices;
    for (const DialSlice& slice : dial.slices) slices << describe(slice);
    return slices;
}

// Has to stay above the two tails that use it: these constants are initialised from top to bottom.
const QString send = "Send[airDrop] {Nearby device=airDrop, Copy path=copyPath, Zip=zip}";
// This slice is named "file" although its action is more, as the symbol test below confirms. The
// separate name keeps it apart from the More slice in the same dial.
const QString file = "File[file] {Move to=moveTo, Copy to=copyTo, Rename=rename, File info=info}";
// Ends the image, PDF, video and audio dials, which have many tools of their own and so keep the
// file operations folded into two slices.
const QStringList mediaTail = {"Float[float]", send, file};
// Ends the document, folder and app dials and makes up the whole dial for other files. Moving,
// copying and renaming are slices of their own here, and More takes in the remaining operations.
const QStringList fileTail = {"Float[float]",    send,
                              "Move to[moveTo]", "Copy to[copyTo]",
                              "Rename[rename]",  "More[more] {Duplicate=duplicate, File info=info, Terminal=terminal}"};

// The language switch outlives a test, so it is set to English on both sides: before, to match the
// English texts expected here, and after, so that the Turkish test leaves nothing behind even when
// an assertion ends it early.
class Dials : public ::testing::Test {
protected:
    void SetUp() override { setTurkishUI(false); }
    void TearDown() override { setTurkishUI(false); }
};

} // namespace

TEST_F(Dials, SlicesOfEachKind)
{
    // Each entry is the kind's own slices followed by a shared tail. The brackets after a slice
    // title show its stable name, which often reveals the default: video's Compress stands for
    // 720p, the second of its options. Speed is an exception, with the plain name "speed" and no
    // case.
    const std::vector<std::pair<FileKind, QStringList>> cases = {
        {FileKind::image,
         QStringList{
             "Convert[convert(ImageFormat.jpg)] {JPG=convert(ImageFormat.jpg), PNG=convert(ImageFormat.png), "
             "HEIC=convert(ImageFormat.heic)}",
             "Compress[compressImage(ImageQuality.medium)] {Small=compressImage(ImageQuality.small), "
             "Medium=compressImage(ImageQuality.medium), Best=compressImage(ImageQuality.best)}",
             "Remove background[removeBackground] {Remove background=removeBackground, Add a background=backdrop}",
             "Share safely[shareSafely]", "Crop[crop] {Crop=crop, Annotate=annotate, Resize=resize}",
             "More[more] {Collage=collage, Make PDF=imagesToPDF, Copy text=readText, Read QR code=readCode}"} +
             mediaTail},
        {FileKind::pdf,
         QStringList{"Merge[mergePDF]", "Compress[compressPDF]", "Sign[sign]",
                     "Pages[pages] {Organize=organizePDF, Split=splitPDF, Page numbers=pageNumbers}",
                     "Convert[pdfTo(DocFormat.word)] {Word=pdfTo(DocFormat.word), TXT=pdfTo(DocFormat.text), "
                     "JPG=pagesToImages}",
                     "More[more] {Password=password, Make searchable=searchable, Copy text=pdfText}"} +
             mediaTail},
        {FileKind::video,
         QStringList{"Compress[compressVideo(VideoSize.p720)] {1080p=compressVideo(VideoSize.p1080), "
                     "720p=compressVideo(VideoSize.p720), 480p=compressVideo(VideoSize.p480), "
                     "Aim for a size=fitVideo}",
                     "Trim[trim] {Trim=trim, Split=cutMedia, Crop=cropVideo}",
                     QString::fromUtf8("Speed[speed] {0.5×=speed(MediaSpeed.half), 1.5×=speed(MediaSpeed.faster), "
                                       "2×=speed(MediaSpeed.double)}"),
                     "Make GIF[gif]",
                     "Convert[convertVideo(VideoFormat.mp4)] {MP4=convertVideo(VideoFormat.mp4), "
                     "MOV=convertVideo(VideoFormat.mov)}",
                     "More[more] {Join=joinMedia, Save frames=frames, Save the sound=extractSound, "
                     "Remove the sound=removeSound}"} +
             mediaTail},
        {FileKind::audio,
         QStringList{"Convert[convertAudio(AudioFormat.m4a)] {M4A=convertAudio(AudioFormat.m4a), "
                     "WAV=convertAudio(AudioFormat.wav), AIFF=convertAudio(AudioFormat.aiff), "
                     "FLAC=convertAudio(AudioFormat.flac)}",
                     "Compress[compressAudio(AudioSize.medium)] {64k=compressAudio(AudioSize.small), "
                     "96k=compressAudio(AudioSize.medium), 128k=compressAudio(AudioSize.best)}",
                     "Trim[trim]", "Split[cutMedia]",
                     QString::fromUtf8("Speed[speed] {0.5×=speed(MediaSpeed.half), 1.5×=speed(MediaSpeed.faster), "
                                       "2×=speed(MediaSpeed.double)}"),
                     "Join[joinMedia]"} +
             mediaTail},
        {FileKind::document,
         QStringList{"Convert[document(DocFormat.pdf)] {PDF=document(DocFormat.pdf), Word=document(DocFormat.word), "
                     "TXT=document(DocFormat.text)}"} +
             fileTail},
        {FileKind::folder, QStringList{"Organize[organize]"} + fileTail},
        {FileKind::app, QStringList{"Uninstall[uninstall]"} + fileTail},
        {FileKind::other, fileTail},
    };
    for (const auto& [kind, expected] : cases) {
        // A count of one gives the caption "Drop"; larger counts are covered by the next test.
        const Dial dial = makeFileDial(kind, 1);
        EXPECT_EQ(describe(dial), expected) << keyText(kind).toStdString();
        // The key is what a saved arrangement is filed under, for example "image", so changing it
        // would detach arrangements already saved.
        EXPECT_EQ(dial.key, keyText(kind));
        EXPECT_EQ(dial.caption, "Drop");
        // Stable names must tell every slice of a dial apart, or an arrangement would mix them up.
        QStringList names;
        for (const DialSlice& slice : dial.slices) names << slice.stableName();
        // Shortens the list if a name occurs twice. The image dial has six slices of its own and
        // three from the tail, so nine names must be left.
        names.removeDuplicates();
        EXPECT_EQ(names.size(), dial.slices.size()) << keyText(kind).toStdString();
    }
}

TEST_F(Dials, CountChangesOnlyTheCaption)
{
    const Dial one = makeFileDial(FileKind::image, 1);
    const Dial three = makeFileDial(FileKind::image, 3);
    EXPECT_EQ(three.caption, "3 files");
    // Compares the slices in full, with actions, symbols and options, so no tool may depend on how
    // many files were dropped.
    EXPECT_EQ(three.slices, one.slices);
    // Two separate builds from the same input are equal, which lets other tests compare whole
    // dials.
    EXPECT_EQ(makeFileDial(FileKind::pdf, 2), makeFileDial(FileKind::pdf, 2));
}

TEST_F(Dials, SymbolsOfChipsAndSlices)
{
    // Positions follow the lists above: 0 is Convert, 1 Compress, 2 Remove background, 7 Send and
    // 8 File.
    const Dial image = makeFileDial(FileKind::image, 1);
    EXPECT_EQ(image.slices[0].symbol, "arrow.left.arrow.right");
    EXPECT_EQ(image.slices[0].options[0].symbol, std::nullopt); // a format chip has no symbol
    EXPECT_EQ(image.slices[1].options[0].symbol, std::nullopt);
    EXPECT_EQ(image.slices[2].options[1].symbol, "photo.artframe");
    EXPECT_EQ(image.slices[8].symbol, "folder");
    EXPECT_EQ(image.slices[8].action, Action(K::more));
    EXPECT_EQ(image.slices[7].options[0].symbol, "dot.radiowaves.left.and.right");

    const Dial video = makeFileDial(FileKind::video, 1);
    EXPECT_EQ(video.slices[0].options[3].symbol, "scalemass");
    EXPECT_EQ(video.slices[4].options[1].symbol, std::nullopt);
    // Choosing the slice itself gives 720p, although the first option is 1080p: the default is the
    // slice's own action, not option 0.
    EXPECT_EQ(video.actionAt({0, std::nullopt}), Action::compressVideo(VideoSize::p720));
    EXPECT_EQ(video.actionAt({0, 3}), Action(K::fitVideo));

    // With no tools of its own this dial is just the tail, so position 5 is More and its option 2
    // is Terminal.
    const Dial other = makeFileDial(FileKind::other, 2);
    EXPECT_EQ(other.slices[5].symbol, "ellipsis");
    EXPECT_EQ(other.slices[5].options[2].symbol, "terminal");
}

TEST_F(Dials, QuickDialInBothStates)
{
    // The first flag says that keep awake is running, the second that focus is on.
    const Dial idle = makeQuickDial(false, false);
    EXPECT_EQ(idle.caption, "Quick tools");
    EXPECT_EQ(idle.key, "quick");
    EXPECT_EQ(describe(idle),
              (QStringList{"Keep awake[awake] {1 h=awake(hours: Optional(1.0)), 3 h=awake(hours: Optional(3.0)), "
                           "Always=awake(hours: nil), Lid closed=awakeLid}",
                           "Clipboard[clipboard] {Clipboard=clipboard, Emoji and symbols=emoji}",
                           "Screenshot[screenshot(ShotKind.area)] {Area=screenshot(ShotKind.area), "
                           "Window=screenshot(ShotKind.window), Screen=screenshot(ShotKind.screen)}",
                           "Pick colour[pickColour]",
                           "Files[chooseFiles] {Choose files=chooseFiles, Organize Downloads=organize, "
                           "Downloads=downloads}",
                           "Focus[focus]",
                           "More[more] {Mute=mute, Dark mode=darkMode, Mission Control=missionControl, "
                           "Display off=displayOff}",
                           "Clean keyboard[keyLock]", "Music[music]"}));
    EXPECT_EQ(idle.slices[0].symbol, "cup.and.saucer");
    // The action's text would be "awake(hours: nil)", but the slice is named plain "awake", so the
    // name does not depend on the default duration.
    EXPECT_EQ(idle.slices[0].action, Action::awake(std::nullopt));
    EXPECT_EQ(idle.slices[0].action, idle.slices[0].options[2].action); // Always equals the slice itself
    EXPECT_EQ(idle.slices[0].options[0].symbol, std::nullopt);
    EXPECT_EQ(idle.slices[0].options[3].symbol, "laptopcomputer");
    EXPECT_EQ(idle.slices[2].options[0].symbol, "rectangle.dashed");
    EXPECT_EQ(idle.slices[2].options[1].symbol, "macwindow");
    EXPECT_EQ(idle.slices[2].options[2].symbol, "display");
    EXPECT_EQ(idle.slices[5].symbol, "scope");

    const Dial busy = makeQuickDial(true, true);
    EXPECT_EQ(busy.slices[0].title, "Let it sleep");
    EXPECT_EQ(busy.slices[0].symbol, "cup.and.saucer.fill");
    EXPECT_EQ(busy.slices[0].action, Action(K::awakeOff));
    // The options are the same in both states, so hidden options saved while idle still match
    // while keep awake runs.
    EXPECT_EQ(busy.slices[0].options, idle.slices[0].options);
    // The name holds although the action is now awakeOff. If it followed the action, a saved
    // position or a hidden slice would be lost whenever keep awake started.
    EXPECT_EQ(busy.slices[0].stableName(), "awake");
    EXPECT_EQ(busy.slices[5].title, "Focus off");
    EXPECT_EQ(busy.slices[5].symbol, "circle.slash");
    // Unlike keep awake, focus has one action for both states; the title and the symbol are what
    // change.
    EXPECT_EQ(busy.slices[5].action, Action(K::focus));
    EXPECT_EQ(busy.slices[5].stableName(), "focus");
}

TEST_F(Dials, TurkishCaptionsAndUntranslatedFormatChips)
{
    // Built before the switch, because titles are fixed when a dial is made. These English titles
    // serve as the lookup keys further down.
    const Dial english = makeFileDial(FileKind::video, 3);
    const Dial englishImage = makeFileDial(FileKind::image, 1);
    const Dial englishQuick = makeQuickDial(false, false);
    setTurkishUI(true);
    const Dial turkish = makeFileDial(FileKind::video, 3);
    EXPECT_EQ(turkish.caption, "3 dosya"); // the format is looked up, then filled in
    EXPECT_EQ(makeFileDial(FileKind::image, 1).caption, QString::fromUtf8("Bırak"));
    EXPECT_EQ(makeQuickDial(false, false).caption, QString::fromUtf8("Hızlı araçlar"));

    // Every slice and chip title is looked up as the dial is built; format labels are not.
    const auto checkLookedUp = [](const Dial& englishDial, const Dial& turkishDial) {
        // Guards the indexing below. Inside the lambda a failed ASSERT leaves this one comparison,
        // and the test goes on with the next pair of dials.
        ASSERT_EQ(englishDial.slices.size(), turkishDial.slices.size());
        for (qsizetype i = 0; i < englishDial.slices.size(); ++i) {
            // localize() runs here with Turkish switched on, so the English title is translated
            // now and compared with the one stored in the Turkish dial.
            EXPECT_EQ(turkishDial.slices[i].title, localize(englishDial.slices[i].title));
            const auto& options = englishDial.slices[i].options;
            for (qsizetype j = 0; j < options.size(); ++j)
                EXPECT_EQ(turkishDial.slices[i].options[j].title, localize(options[j].title));
        }
    };
    checkLookedUp(english, turkish);
    checkLookedUp(englishImage, makeFileDial(FileKind::image, 1));
    checkLookedUp(englishQuick, makeQuickDial(false, false));

    // Collects the titles of options without a symbol, which is how format and size chips are told
    // from tools. Three dials are needed to cover the list: 1080p comes from video, FLAC from
    // audio and Word from PDF. Repeats, such as 2× in both video and audio, do no harm because the
    // check below just looks for presence.
    QStringList chips;
    for (const Dial& dial : {turkish, makeFileDial(FileKind::audio, 1), makeFileDial(FileKind::pdf, 1)})
        for (const DialSlice& slice : dial.slices)
            for (const DialOption& option : slice.options)
                if (!option.symbol) chips << option.title;
    for (const char* label : {"1080p", "720p", "2×", "MP4", "MOV", "FLAC", "128k", "64k", "Word", "TXT", "JPG"})
        EXPECT_TRUE(chips.contains(QString::fromUtf8(label))) << label;
}
