/*
 * Gives the option enumerations and the actions their text: stored case names, chip titles, file
 * extensions and the form in which settings name an action. The caseName strings are the base on
 * which the extensions, several titles and actionText build, so changing one reaches those as
 * well. actionText joins the kind's name, read from a table made from the shared kind list, with
 * the payload's type and case. The Action constructor pairs a kind with its default payload.
 */
#include "core/Action.h"

#include "core/Texts.h"

#include <charconv>
#include <cmath>

namespace kestrove {

QString caseName(ImageFormat value)
{
    switch (value) {
    case ImageFormat::jpg: return QStringLiteral("jpg");
    case ImageFormat::png: return QStringLiteral("png");
    case ImageFormat::heic: return QStringLiteral("heic");
    }
    // Reached only by a value without a case above; it gives an empty name.
    return {};
}

QString caseName(ImageQuality value)
{
    switch (value) {
    case ImageQuality::small: return QStringLiteral("small");
    case ImageQuality::medium: return QStringLiteral("medium");
    case ImageQuality::best: return QStringLiteral("best");
    }
    return {};
}

QString caseName(VideoSize value)
{
    switch (value) {
    case VideoSize::p1080: return QStringLiteral("p1080");
    case VideoSize::p720: return QStringLiteral("p720");
    case VideoSize::p480: return QStringLiteral("p480");
    }
    return {};
}

QString caseName(DocFormat value)
{
    switch (value) {
    case DocFormat::pdf: return QStringLiteral("pdf");
    case DocFormat::word: return QStringLiteral("word");
    case DocFormat::text: return QStringLiteral("text");
    }
    return {};
}

QString caseName(MediaSpeed value)
{
    switch (value) {
    case MediaSpeed::half: return QStringLiteral("half");
    case MediaSpeed::faster: return QStringLiteral("faster");
    case MediaSpeed::double_: return QStringLiteral("double");
    }
    return {};
}

QString caseName(AudioSize value)
{
    switch (value) {
    case AudioSize::small: return QStringLiteral("small");
    case AudioSize::medium: return QStringLiteral("medium");
    case AudioSize::best: return QStringLiteral("best");
    }
    return {};
}

QString caseName(VideoFormat value)
{
    switch (value) {
    case VideoFormat::mp4: return QStringLiteral("mp4");
    case VideoFormat::mov: return QStringLiteral("mov");
    }
    return {};
}

QString caseName(AudioFormat value)
{
    switch (value) {
    case AudioFormat::m4a: return QStringLiteral("m4a");
    case AudioFormat::wav: return QStringLiteral("wav");
    case AudioFormat::aiff: return QStringLiteral("aiff");
    case AudioFormat::flac: return QStringLiteral("flac");
    }
    return {};
}

QString caseName(ShotKind value)
{
    switch (value) {
    case ShotKind::area: return QStringLiteral("area");
    case ShotKind::window: return QStringLiteral("window");
    case ShotKind::screen: return QStringLiteral("screen");
    }
    return {};
}

QString title(ImageFormat value)
{
    return caseName(value).toUpper();
}

QString englishLabel(ImageQuality value)
{
    switch (value) {
    case ImageQuality::small: return QStringLiteral("Small");
    case ImageQuality::medium: return QStringLiteral("Medium");
    case ImageQuality::best: return QStringLiteral("Best");
    }
    return {};
}

QString title(ImageQuality value)
{
    // The English label is what localize looks up, so a reworded label must be known there too.
    return localize(englishLabel(value));
}

QString title(VideoSize value)
{
    switch (value) {
    case VideoSize::p1080: return QStringLiteral("1080p");
    case VideoSize::p720: return QStringLiteral("720p");
    case VideoSize::p480: return QStringLiteral("480p");
    }
    return {};
}

QString title(DocFormat value)
{
    switch (value) {
    case DocFormat::pdf: return QStringLiteral("PDF");
    case DocFormat::word: return QStringLiteral("Word");
    case DocFormat::text: return QStringLiteral("TXT");
    }
    return {};
}

QString title(MediaSpeed value)
{
    switch (value) {
    case MediaSpeed::half: return QStringLiteral("0.5×");
    case MediaSpeed::faster: return QStringLiteral("1.5×");
    case MediaSpeed::double_: return QStringLiteral("2×");
    }
    return {};
}

QString title(AudioSize value)
{
    // The number is the enumerator's own value, so medium reads as 96k.
    return QString::number(rawValue(value)) + u'k';
}

QString title(VideoFormat value)
{
    return caseName(value).toUpper();
}

QString title(AudioFormat value)
{
    return caseName(value).toUpper();
}

QString title(ShotKind value)
{
    switch (value) {
    case ShotKind::area: return QStringLiteral("Area");
    case ShotKind::window: return QStringLiteral("Window");
    case ShotKind::screen: return QStringLiteral("Screen");
    }
    return {};
}

// The case name doubles as the file extension, so a case whose name differs from its extension
// needs its own branch here.
QString extension(ImageFormat value)
{
    return caseName(value);
}

QString extension(AudioFormat value)
{
    return caseName(value);
}

double speedFactor(MediaSpeed value)
{
    switch (value) {
    case MediaSpeed::half: return 0.5;
    case MediaSpeed::faster: return 1.5;
    case MediaSpeed::double_: return 2.0;
    }
    // A value outside the enumeration leaves the speed unchanged.
    return 1.0;
}

int rawValue(AudioSize value)
{
    return static_cast<int>(value);
}

std::optional<AudioSize> audioSizeFromRaw(int raw)
{
    // Only exact bit rates match: 96 gives medium, 100 gives none rather than the nearest.
    for (AudioSize size : allAudioSizes)
        if (rawValue(size) == raw) return size;
    return std::nullopt;
}

QString decimalText(double value)
{
    // NaN and the infinities are settled first, since the range test below has no meaning for
    // them.
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // Plain digits for everyday magnitudes, exponent notation for the far ends, as a number
    // is usually printed; both in the shortest form that reads back exactly.
    const double magnitude = std::fabs(value);
    // Zero is named apart because it lies below 1e-4. 0.0001 is still plain, while 0.00005 becomes
    // 5e-05 and 1e16 becomes 1e+16.
    const bool plain = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16);
    char buffer[64];
    // In these ranges the shortest text of a double stays well under 64 characters, so the error
    // code needs no check. to_chars writes no terminating zero, hence the explicit length in the
    // next step.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // to_chars writes 1.0 as 1, and this makes it 1.0 again. Exponent forms are left as they come.
    if (plain && !text.contains(u'.')) text += QStringLiteral(".0");
    return text;
}

// Sets the payload to the alternative that belongs to the kind, so that the two agree from the
// start. The defaults equal the fallbacks that the payload getters give for an action of another
// kind.
Action::Action(Kind kind) : kind_(kind)
{
    switch (kind) {
    case Kind::convert: payload_ = ImageFormat::jpg; break;
    case Kind::compressImage: payload_ = ImageQuality::small; break;
    case Kind::compressVideo: payload_ = VideoSize::p1080; break;
    case Kind::pdfTo:
    case Kind::document: payload_ = DocFormat::pdf; break;
    case Kind::speed: payload_ = MediaSpeed::half; break;
    case Kind::compressAudio: payload_ = AudioSize::small; break;
    case Kind::recipe: payload_ = QUuid(); break;
    case Kind::convertVideo: payload_ = VideoFormat::mp4; break;
    case Kind::convertAudio: payload_ = AudioFormat::m4a; break;
    case Kind::screenshot: payload_ = ShotKind::area; break;
    // An empty Hours is still a payload: hasPayload() is true and actionText writes "hours: nil",
    // not the bare name.
    case Kind::awake: payload_ = Hours(); break;
    // The other kinds keep the variant's first alternative, monostate, which hasPayload() reads as
    // no payload.
    default: break;
    }
}

namespace {

struct KindEntry {
    Action::Kind kind;
    const char* name;
};

// The rows stand in the order of Action::Kind, as both are expanded from the same list; kindName
// relies on this and uses the kind as an index.
constexpr KindEntry kindTable[] = {
#define KESTROVE_KIND_ENTRY(id, name, run) {Action::Kind::id, name},
    KESTROVE_ACTION_KINDS(KESTROVE_KIND_ENTRY)
#undef KESTROVE_KIND_ENTRY
};

QString payloadText(const QString& typeName, const QString& caseText)
{
    return typeName + u'.' + caseText;
}

} // namespace

const QList<Action::Kind>& allActionKinds()
{
    // Built once, on the first call; the returned reference stays valid afterwards.
    static const QList<Action::Kind> kinds = [] {
        QList<Action::Kind> list;
        for (const auto& entry : kindTable) list << entry.kind;
        return list;
    }();
    return kinds;
}

QString kindName(Action::Kind kind)
{
    // A negative value turns into a very large unsigned one, so a single upper bound check covers
    // both ends.
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(kindTable) ? QString::fromLatin1(kindTable[index].name) : QString();
}

QString actionText(const Action& action)
{
    const QString name = kindName(action.kind());
    const auto wrap = [&](const QString& inner) { return name + u'(' + inner + u')'; };
    // The payload's type picks the branch, not the kind: pdfTo and document share the DocFormat
    // branch and differ only in the name, as in pdfTo(DocFormat.word) and
    // document(DocFormat.word). A type added to Action::Payload needs its own branch, since the
    // lambda must return a string for each type.
    return std::visit(
        [&](const auto& value) -> QString {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return name;
            else if constexpr (std::is_same_v<T, ImageFormat>)
                return wrap(payloadText("ImageFormat", caseName(value)));
            else if constexpr (std::is_same_v<T, ImageQuality>)
                return wrap(payloadText("ImageQuality", caseName(value)));
            else if constexpr (std::is_same_v<T, VideoSize>)
                return wrap(payloadText("VideoSize", caseName(value)));
            else if constexpr (std::is_same_v<T, DocFormat>)
                return wrap(payloadText("DocFormat", caseName(value)));
            else if constexpr (std::is_same_v<T, MediaSpeed>)
                return wrap(payloadText("MediaSpeed", caseName(value)));
            else if constexpr (std::is_same_v<T, AudioSize>)
                return wrap(payloadText("AudioSize", caseName(value)));
            else if constexpr (std::is_same_v<T, QUuid>)
                return wrap(value.toString(QUuid::WithoutBraces).toUpper());
            else if constexpr (std::is_same_v<T, VideoFormat>)
                return wrap(payloadText("VideoFormat", caseName(value)));
            else if constexpr (std::is_same_v<T, AudioFormat>)
                return wrap(payloadText("AudioFormat", caseName(value)));
            else if constexpr (std::is_same_v<T, ShotKind>)
                return wrap(payloadText("ShotKind", caseName(value)));
            else if constexpr (std::is_same_v<T, Action::Hours>)
                return wrap(value ? QStringLiteral("hours: Optional(%1)").arg(decimalText(*value))
                                  : QStringLiteral("hours: nil"));
        },
        action.payload());
}

} // namespace kestrove
