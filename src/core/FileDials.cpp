/*
 * Builds the default dials: one per file kind and one of system tools. makeFileDial joins the
 * tools of a kind with a tail of general file actions, and makeQuickDial lists its slices
 * directly; both use the small helpers above them, which localize titles as the dial is built. The
 * action on a slice is what a drop on it runs, and usually repeats one of its options. Saved
 * arrangements find slices and options by stable name, so changing an action here, or a name,
 * detaches what users saved for it.
 */
#include "core/FileDials.h"

#include "core/Format.h"
#include "core/Texts.h"

namespace kestrove {

namespace {

using K = Action::Kind;

DialOption option(const char* title, Action action, const char* symbol)
{
    return DialOption{localize(title), action, QString::fromLatin1(symbol)};
}

// A chip that stands for a case of an option enumeration: its title as it is, no symbol.
DialOption formatOption(const QString& title, Action action)
{
    return DialOption{title, action, std::nullopt};
}

// Without `name` the slice's stable name is the text of its action. Set one where that text would
// clash with another slice or would change with the default or the state.
DialSlice slice(const char* title, const char* symbol, Action action, QList<DialOption> options = {},
                std::optional<QString> name = std::nullopt)
{
    return DialSlice{localize(title), QString::fromLatin1(symbol), action, std::move(options), std::move(name)};
}

DialSlice floatSlice()
{
    return slice("Float", "square.stack", K::float_);
}

DialSlice sendSlice()
{
    return slice("Send", "square.and.arrow.up", K::airDrop,
                 {option("Nearby device", K::airDrop, "dot.radiowaves.left.and.right"),
                  option("Copy path", K::copyPath, "link"), option("Zip", K::zip, "archivebox")},
                 QStringLiteral("airDrop"));
}

// The name is needed: the image, PDF and video dials also hold a More slice with the same action
// `more`, and without it both would share one stable name, so hiding one would hide the other.
DialSlice fileSlice()
{
    return slice("File", "folder", K::more,
                 {option("Move to", K::moveTo, "arrow.right.doc.on.clipboard"),
                  option("Copy to", K::copyTo, "plus.square.on.square"), option("Rename", K::rename, "pencil"),
                  option("File info", K::info, "info.circle")},
                 QStringLiteral("file"));
}

QList<DialSlice> mediaTail()
{
    return {floatSlice(), sendSlice(), fileSlice()};
}

// For kinds with at most one tool of their own. Moving, copying and renaming get slices here
// instead of being options of File, which fills the ring: a document dial has 1 + 6 slices, the
// dial of `other` just these 6.
QList<DialSlice> fileTail()
{
    return {floatSlice(),
            sendSlice(),
            slice("Move to", "arrow.right.doc.on.clipboard", K::moveTo),
            slice("Copy to", "plus.square.on.square", K::copyTo),
            slice("Rename", "pencil", K::rename),
            moreSlice({option("Duplicate", K::duplicate, "doc.on.doc"), option("File info", K::info, "info.circle"),
                       option("Terminal", K::terminal, "terminal")})};
}

QList<DialOption> speedOptions()
{
    QList<DialOption> options;
    for (MediaSpeed speed : allMediaSpeeds) options << formatOption(title(speed), Action::speed(speed));
    return options;
}

// The fixed name keeps the stable name the same whichever speed is the default.
DialSlice speedSlice()
{
    return slice("Speed", "gauge.with.needle", Action::speed(MediaSpeed::faster), speedOptions(),
                 QStringLiteral("speed"));
}

// Convert and Compress carry no name, so their stable names come from the default format and
// quality; choosing another default renames them for saved arrangements. Options follow the order
// of the enumeration arrays, and the first one still visible becomes the default when the user
// hides the original one.
QList<DialSlice> imageTools()
{
    QList<DialOption> formats;
    for (ImageFormat format : allImageFormats) formats << formatOption(title(format), Action::convert(format));
    QList<DialOption> qualities;
    for (ImageQuality quality : allImageQualities)
        qualities << formatOption(title(quality), Action::compressImage(quality));
    // Slices such as Crop list their own action again as the first option. That lets
    // dropOffOptions notice when it is hidden: with Crop hidden, a drop on the slice runs
    // Annotate.
    return {
        slice("Convert", "arrow.left.arrow.right", Action::convert(ImageFormat::jpg), formats),
        slice("Compress", "arrow.down.right.and.arrow.up.left", Action::compressImage(ImageQuality::medium), qualities),
        slice("Remove background", "person.and.background.dotted", K::removeBackground,
              {option("Remove background", K::removeBackground, "person.and.background.dotted"),
               option("Add a background", K::backdrop, "photo.artframe")}),
        slice("Share safely", "eye.slash", K::shareSafely),
        slice("Crop", "crop", K::crop,
              {option("Crop", K::crop, "crop"), option("Annotate", K::annotate, "pencil.tip.crop.circle"),
               option("Resize", K::resize, "arrow.up.left.and.arrow.down.right")}),
        moreSlice({option("Collage", K::collage, "rectangle.split.2x2"),
                   option("Make PDF", K::imagesToPDF, "doc.richtext"),
                   option("Copy text", K::readText, "text.viewfinder"),
                   option("Read QR code", K::readCode, "qrcode.viewfinder")}),
    };
}

// The JPG chip is titled like an image format but runs `pagesToImages`, since pdfTo takes only
// document formats.
QList<DialSlice> pdfTools()
{
    return {
        slice("Merge", "doc.on.doc", K::mergePDF),
        slice("Compress", "arrow.down.right.and.arrow.up.left", K::compressPDF),
        slice("Sign", "signature", K::sign),
        slice("Pages", "rectangle.grid.2x2", K::organizePDF,
              {option("Organize", K::organizePDF, "rectangle.grid.2x2"), option("Split", K::splitPDF, "scissors"),
               option("Page numbers", K::pageNumbers, "number")},
              QStringLiteral("pages")),
        // A PDF is not converted to a PDF; its pictures come from the pages tool.
        slice("Convert", "arrow.left.arrow.right", Action::pdfTo(DocFormat::word),
              {formatOption(title(DocFormat::word), Action::pdfTo(DocFormat::word)),
               formatOption(title(DocFormat::text), Action::pdfTo(DocFormat::text)),
               formatOption(title(ImageFormat::jpg), K::pagesToImages)}),
        moreSlice({option("Password", K::password, "lock"),
                   option("Make searchable", K::searchable, "text.magnifyingglass"),
                   option("Copy text", K::pdfText, "doc.on.clipboard")}),
    };
}

QList<DialSlice> videoTools()
{
    QList<DialOption> sizes;
    for (VideoSize size : allVideoSizes) sizes << formatOption(title(size), Action::compressVideo(size));
    // Not a case of VideoSize, so it is added after the loop, with a localized title and a symbol
    // unlike the chips before it.
    sizes << option("Aim for a size", K::fitVideo, "scalemass");
    QList<DialOption> formats;
    for (VideoFormat format : allVideoFormats) formats << convertVideoOption(format);
    return {
        slice("Compress", "arrow.down.right.and.arrow.up.left", Action::compressVideo(VideoSize::p720), sizes),
        slice("Trim", "timeline.selection", K::trim,
              {option("Trim", K::trim, "timeline.selection"), option("Split", K::cutMedia, "scissors"),
               option("Crop", K::cropVideo, "crop")}),
        speedSlice(),
        slice("Make GIF", "photo.stack", K::gif),
        slice("Convert", "arrow.left.arrow.right", Action::convertVideo(VideoFormat::mp4), formats),
        moreSlice({option("Join", K::joinMedia, "arrow.right.and.line.vertical.and.arrow.left"),
                   option("Save frames", K::frames, "camera"), option("Save the sound", K::extractSound, "waveform"),
                   option("Remove the sound", K::removeSound, "speaker.slash")}),
    };
}

// Six tools and no More slice, so File from the tail is the only `more` slice on this dial.
QList<DialSlice> audioTools()
{
    QList<DialOption> formats;
    for (AudioFormat format : allAudioFormats) formats << formatOption(title(format), Action::convertAudio(format));
    QList<DialOption> sizes;
    for (AudioSize size : allAudioSizes) sizes << compressAudioOption(size);
    return {
        slice("Convert", "arrow.left.arrow.right", Action::convertAudio(AudioFormat::m4a), formats),
        slice("Compress", "arrow.down.right.and.arrow.up.left", Action::compressAudio(AudioSize::medium), sizes),
        slice("Trim", "timeline.selection", K::trim),
        slice("Split", "scissors", K::cutMedia),
        speedSlice(),
        slice("Join", "arrow.right.and.line.vertical.and.arrow.left", K::joinMedia),
    };
}

// Every document format is offered, PDF being the default for a drop on the slice itself.
QList<DialSlice> documentTools()
{
    QList<DialOption> formats;
    for (DocFormat format : allDocFormats) formats << formatOption(title(format), Action::document(format));
    return {slice("Convert", "arrow.left.arrow.right", Action::document(DocFormat::pdf), formats)};
}

} // namespace

// Has no name, so a dial should hold only one of these: two would share a stable name. When all
// its options are hidden, dropOffOptions removes the slice.
DialSlice moreSlice(const QList<DialOption>& options)
{
    return slice("More", "ellipsis", K::more, options);
}

DialOption convertVideoOption(VideoFormat format)
{
    return formatOption(title(format), Action::convertVideo(format));
}

DialOption compressAudioOption(AudioSize size)
{
    return formatOption(title(size), Action::compressAudio(size));
}

Dial makeFileDial(FileKind kind, int count)
{
    // Only a count of exactly 1 gives "Drop"; 3 gives "3 files" and 0 gives "0 files".
    const QString caption = count == 1 ? localize("Drop") : format(localize("%d files"), count);
    QList<DialSlice> slices;
    // Slices run clockwise from the top, so a kind's own tools come before the tail. The image,
    // PDF, video and audio dials have 6 + 3 slices each. There is no default case: a new kind
    // needs its own line here, or its dial is empty.
    switch (kind) {
    case FileKind::image: slices = imageTools() + mediaTail(); break;
    case FileKind::pdf: slices = pdfTools() + mediaTail(); break;
    case FileKind::video: slices = videoTools() + mediaTail(); break;
    case FileKind::audio: slices = audioTools() + mediaTail(); break;
    case FileKind::document: slices = documentTools() + fileTail(); break;
    case FileKind::folder:
        slices = QList<DialSlice>{slice("Organize", "square.grid.2x2", K::organize)} + fileTail();
        break;
    case FileKind::app: slices = QList<DialSlice>{slice("Uninstall", "trash", K::uninstall)} + fileTail(); break;
    case FileKind::other: slices = fileTail(); break;
    }
    // The key depends on the kind alone, so one arrangement serves any number of files of that
    // kind.
    return Dial{caption, slices, keyText(kind)};
}

Dial makeQuickDial(bool awakeOn, bool focusOn)
{
    // The options stay the same while keep awake runs, so a new duration or the lid mode can
    // still be picked; a drop on the slice itself then stops it.
    const QList<DialOption> awakeOptions{
        DialOption{localize("1 h"), Action::awake(1.0), std::nullopt},
        DialOption{localize("3 h"), Action::awake(3.0), std::nullopt},
        DialOption{localize("Always"), Action::awake(std::nullopt), std::nullopt},
        option("Lid closed", K::awakeLid, "laptopcomputer"),
    };
    // Both states share the name "awake", so the slice keeps its place and hidden options when it
    // toggles. While off, its action equals the Always option, so hiding Always makes 1 h the
    // default. While on, `awakeOff` is not among the options, so hiding them never changes what a
    // drop does.
    const DialSlice awake =
        awakeOn
            ? slice("Let it sleep", "cup.and.saucer.fill", K::awakeOff, awakeOptions, QStringLiteral("awake"))
            : slice("Keep awake", "cup.and.saucer", Action::awake(std::nullopt), awakeOptions, QStringLiteral("awake"));
    QList<DialOption> shots;
    // Indexed by the integer value of ShotKind, so the entries must follow the order of its cases,
    // and a new case needs a symbol here before the loop reaches it.
    const char* shotSymbols[] = {"rectangle.dashed", "macwindow", "display"};
    for (ShotKind shot : allShotKinds)
        shots << DialOption{localize(title(shot)), Action::screenshot(shot),
                            QString::fromLatin1(shotSymbols[static_cast<int>(shot)])};
    // Both forms of the focus slice run `focus` and have no name, so their stable name is the same
    // and only title and symbol show the state.
    return Dial{
        localize("Quick tools"),
        {
            awake,
            slice("Clipboard", "list.clipboard", K::clipboard,
                  {option("Clipboard", K::clipboard, "list.clipboard"),
                   option("Emoji and symbols", K::emoji, "face.smiling")}),
            slice("Screenshot", "camera.viewfinder", Action::screenshot(ShotKind::area), shots),
            slice("Pick colour", "eyedropper", K::pickColour),
            slice("Files", "folder.badge.plus", K::chooseFiles,
                  {option("Choose files", K::chooseFiles, "folder.badge.plus"),
                   option("Organize Downloads", K::organize, "square.grid.2x2"),
                   option("Downloads", K::downloads, "arrow.down.circle")}),
            focusOn ? slice("Focus off", "circle.slash", K::focus) : slice("Focus", "scope", K::focus),
            moreSlice({option("Mute", K::mute, "speaker.slash"),
                       option("Dark mode", K::darkMode, "circle.lefthalf.filled"),
                       option("Mission Control", K::missionControl, "rectangle.3.group"),
                       option("Display off", K::displayOff, "moon.zzz")}),
            slice("Clean keyboard", "keyboard", K::keyLock),
            slice("Music", "music.note", K::music),
        },
        QStringLiteral("quick"),
    };
}

} // namespace kestrove
