#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <variant>

namespace kestrove {

// The option enumerations some actions carry. Each lists its cases in the order the dials show
// them (all...() below); none is stored on its own, only inside an action's text form.

enum class ImageFormat { jpg, png, heic };
enum class ImageQuality { small, medium, best };
enum class VideoSize { p1080, p720, p480 };
enum class DocFormat { pdf, word, text };
// `double_` because `double` is a keyword; its case name is still "double".
enum class MediaSpeed { half, faster, double_ };
// The values are the bit rates in kbit/s.
enum class AudioSize { small = 64, medium = 96, best = 128 };
enum class VideoFormat { mp4, mov };
enum class AudioFormat { m4a, wav, aiff, flac };
enum class ShotKind { area, window, screen };

inline constexpr std::array<ImageFormat, 3> allImageFormats{ImageFormat::jpg, ImageFormat::png, ImageFormat::heic};
inline constexpr std::array<ImageQuality, 3> allImageQualities{ImageQuality::small, ImageQuality::medium,
                                                               ImageQuality::best};
inline constexpr std::array<VideoSize, 3> allVideoSizes{VideoSize::p1080, VideoSize::p720, VideoSize::p480};
inline constexpr std::array<DocFormat, 3> allDocFormats{DocFormat::pdf, DocFormat::word, DocFormat::text};
inline constexpr std::array<MediaSpeed, 3> allMediaSpeeds{MediaSpeed::half, MediaSpeed::faster, MediaSpeed::double_};
inline constexpr std::array<AudioSize, 3> allAudioSizes{AudioSize::small, AudioSize::medium, AudioSize::best};
inline constexpr std::array<VideoFormat, 2> allVideoFormats{VideoFormat::mp4, VideoFormat::mov};
inline constexpr std::array<AudioFormat, 4> allAudioFormats{AudioFormat::m4a, AudioFormat::wav, AudioFormat::aiff,
                                                            AudioFormat::flac};
inline constexpr std::array<ShotKind, 3> allShotKinds{ShotKind::area, ShotKind::window, ShotKind::screen};

// The case names, as they appear in the stored text form of an action ("jpg", "p720", "double").
QString caseName(ImageFormat value);
QString caseName(ImageQuality value);
QString caseName(VideoSize value);
QString caseName(DocFormat value);
QString caseName(MediaSpeed value);
QString caseName(AudioSize value);
QString caseName(VideoFormat value);
QString caseName(AudioFormat value);
QString caseName(ShotKind value);

// The titles of the option chips. Format labels are shown as they are in every language;
// only the image qualities are translated. ShotKind titles are the English words, which the
// quick dial passes through localize itself.
QString title(ImageFormat value);  // "JPG", "PNG", "HEIC"
QString title(ImageQuality value); // localize("Small"), localize("Medium"), localize("Best")
QString title(VideoSize value);    // "1080p", "720p", "480p"
QString title(DocFormat value);    // "PDF", "Word", "TXT"
QString title(MediaSpeed value);   // "0.5×", "1.5×", "2×"
QString title(AudioSize value);    // "64k", "96k", "128k"
QString title(VideoFormat value);  // "MP4", "MOV"
QString title(AudioFormat value);  // "M4A", "WAV", "AIFF", "FLAC"
QString title(ShotKind value);     // "Area", "Window", "Screen"

// The English label of an image quality, untranslated ("Small"); recipes store it.
QString englishLabel(ImageQuality value);

QString extension(ImageFormat value); // "jpg", "png", "heic"
QString extension(AudioFormat value); // "m4a", "wav", "aiff", "flac"
double speedFactor(MediaSpeed value); // 0.5, 1.5, 2.0
int rawValue(AudioSize value);        // 64, 96, 128
std::optional<AudioSize> audioSizeFromRaw(int raw);

// A number in its shortest decimal form that reads back to the same value, with at least one
// digit after the point: 1.0 -> "1.0", 0.5 -> "0.5", 2.25 -> "2.25".
QString decimalText(double value);

// Every kind of action, one row each, in the order of Action::Kind: the case, its stored name
// (the case name the settings write, see actionText) and how the tool runs once it is chosen
// (a ToolRun case: engine, editor, copy, recipe or system; tools/ToolTable reads it). The enum,
// kindCount, allActionKinds and kindName are all made from this one list, so a new tool starts
// as a row here. The first twelve carry a payload (see Action::Payload).
#define KESTROVE_ACTION_KINDS(X) \
    X(convert, "convert", engine) \
    X(compressImage, "compressImage", engine) \
    X(compressVideo, "compressVideo", engine) \
    X(pdfTo, "pdfTo", engine) \
    X(document, "document", engine) \
    X(speed, "speed", engine) \
    X(compressAudio, "compressAudio", engine) \
    X(recipe, "recipe", recipe) \
    X(convertVideo, "convertVideo", engine) \
    X(convertAudio, "convertAudio", engine) \
    X(screenshot, "screenshot", system) \
    X(awake, "awake", system) \
    X(removeBackground, "removeBackground", engine) \
    X(mergePDF, "mergePDF", engine) \
    X(compressPDF, "compressPDF", engine) \
    X(gif, "gif", engine) \
    X(crop, "crop", editor) \
    X(resize, "resize", editor) \
    X(imagesToPDF, "imagesToPDF", engine) \
    X(readText, "readText", copy) \
    X(readCode, "readCode", copy) \
    X(shareSafely, "shareSafely", editor) \
    X(sign, "sign", editor) \
    X(annotate, "annotate", editor) \
    X(backdrop, "backdrop", editor) \
    X(collage, "collage", editor) \
    X(organizePDF, "organizePDF", editor) \
    X(pageNumbers, "pageNumbers", engine) \
    X(searchable, "searchable", engine) \
    X(cutMedia, "cutMedia", editor) \
    X(joinMedia, "joinMedia", engine) \
    X(cropVideo, "cropVideo", editor) \
    X(frames, "frames", editor) \
    X(fitVideo, "fitVideo", editor) \
    X(duplicate, "duplicate", engine) \
    X(info, "info", editor) \
    X(emoji, "emoji", system) \
    X(music, "music", system) \
    X(splitPDF, "splitPDF", editor) \
    X(password, "password", editor) \
    X(pagesToImages, "pagesToImages", engine) \
    X(pdfText, "pdfText", copy) \
    X(removeSound, "removeSound", engine) \
    X(extractSound, "extractSound", engine) \
    X(trim, "trim", editor) \
    X(more, "more", system) \
    X(copyPath, "copyPath", copy) \
    X(airDrop, "airDrop", system) \
    X(float_, "float", system) \
    X(clipboard, "clipboard", system) \
    X(moveTo, "moveTo", system) \
    X(copyTo, "copyTo", system) \
    X(rename, "rename", editor) \
    X(zip, "zip", engine) \
    X(terminal, "terminal", system) \
    X(organize, "organize", editor) \
    X(uninstall, "uninstall", editor) \
    X(focus, "focus", system) \
    X(keyLock, "keyLock", system) \
    X(mute, "mute", system) \
    X(darkMode, "darkMode", system) \
    X(missionControl, "missionControl", system) \
    X(displayOff, "displayOff", system) \
    X(awakeLid, "awakeLid", system) \
    X(awakeOff, "awakeOff", system) \
    X(pickColour, "pickColour", system) \
    X(chooseFiles, "chooseFiles", system) \
    X(downloads, "downloads", system)

// What a slice or option of a dial does. The first twelve kinds carry a payload, the rest none.
class Action {
public:
    enum class Kind {
#define KESTROVE_KIND_CASE(id, name, run) id,
        KESTROVE_ACTION_KINDS(KESTROVE_KIND_CASE)
#undef KESTROVE_KIND_CASE
    };
#define KESTROVE_KIND_ONE(id, name, run) +1
    static constexpr int kindCount = 0 KESTROVE_ACTION_KINDS(KESTROVE_KIND_ONE);
#undef KESTROVE_KIND_ONE

    // The payload of `awake`: hours, or none for "until turned off".
    using Hours = std::optional<double>;
    using Payload = std::variant<std::monostate, ImageFormat, ImageQuality, VideoSize, DocFormat, MediaSpeed, AudioSize,
                                 QUuid, VideoFormat, AudioFormat, ShotKind, Hours>;

    // A kind without payload (`Action(Action::Kind::more)`). Given a payload kind it takes that
    // kind's first case (no hours for `awake`, the null id for `recipe`); use the named
    // constructors below for those.
    Action(Kind kind = Kind::more); // NOLINT(google-explicit-constructor): a plain kind is an action

    static Action convert(ImageFormat format)
    {
        return Action(Kind::convert, format);
    }
    static Action compressImage(ImageQuality quality)
    {
        return Action(Kind::compressImage, quality);
    }
    static Action compressVideo(VideoSize size)
    {
        return Action(Kind::compressVideo, size);
    }
    static Action pdfTo(DocFormat format)
    {
        return Action(Kind::pdfTo, format);
    }
    static Action document(DocFormat format)
    {
        return Action(Kind::document, format);
    }
    static Action speed(MediaSpeed speed)
    {
        return Action(Kind::speed, speed);
    }
    static Action compressAudio(AudioSize size)
    {
        return Action(Kind::compressAudio, size);
    }
    static Action recipe(const QUuid& id)
    {
        return Action(Kind::recipe, id);
    }
    static Action convertVideo(VideoFormat format)
    {
        return Action(Kind::convertVideo, format);
    }
    static Action convertAudio(AudioFormat format)
    {
        return Action(Kind::convertAudio, format);
    }
    static Action screenshot(ShotKind shot)
    {
        return Action(Kind::screenshot, shot);
    }
    static Action awake(Hours hours)
    {
        return Action(Kind::awake, hours);
    }

    Kind kind() const
    {
        return kind_;
    }
    const Payload& payload() const
    {
        return payload_;
    }
    bool hasPayload() const
    {
        return !std::holds_alternative<std::monostate>(payload_);
    }

    // The payload of the matching kinds. Asked of an action of another kind they give the
    // enumeration's first case (none, the null id), never undefined behaviour.
    ImageFormat imageFormat() const
    {
        return get(ImageFormat::jpg);
    }
    ImageQuality imageQuality() const
    {
        return get(ImageQuality::small);
    }
    VideoSize videoSize() const
    {
        return get(VideoSize::p1080);
    }
    DocFormat docFormat() const
    {
        return get(DocFormat::pdf);
    }
    MediaSpeed mediaSpeed() const
    {
        return get(MediaSpeed::half);
    }
    AudioSize audioSize() const
    {
        return get(AudioSize::small);
    }
    QUuid recipeId() const
    {
        return get(QUuid());
    }
    VideoFormat videoFormat() const
    {
        return get(VideoFormat::mp4);
    }
    AudioFormat audioFormat() const
    {
        return get(AudioFormat::m4a);
    }
    ShotKind shotKind() const
    {
        return get(ShotKind::area);
    }
    Hours hours() const
    {
        return get(Hours());
    }

    // Same kind and equal payloads; two `awake` without hours are equal.
    friend bool operator==(const Action&, const Action&) = default;

private:
    Action(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload))
    {}

    template <typename T>
    T get(T fallback) const
    {
        if (const T* value = std::get_if<T>(&payload_)) return *value;
        return fallback;
    }

    Kind kind_;
    Payload payload_;
};

// Every kind, in declaration order.
const QList<Action::Kind>& allActionKinds();

// The case name of a kind: "convert", "removeBackground", "float".
QString kindName(Action::Kind kind);

// The text form by which stored settings name an action: the case name, and for a payload the
// payload in parentheses: "convert(ImageFormat.jpg)", "compressAudio(AudioSize.small)",
// "recipe(D4A6D1A1-0000-4000-8000-000000000001)", "awake(hours: Optional(1.0))",
// "awake(hours: nil)".
QString actionText(const Action& action);

} // namespace kestrove
