/*
 * Turns a clip into its stored JSON and back, and derives its shown line, picture name, content
 * key and date number. Dates are measured from one fixed UTC moment in both directions, and kind
 * names come from one switch that the reverse lookup searches, so the two directions agree.
 * Reading hands back a clip only once its fields have passed their checks.
 */
#include "clipboard/Clip.h"

#include "core/Format.h"
#include "core/Texts.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QStringList>
#include <QTimeZone>

namespace kestrove {

namespace {

const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

} // namespace

QString clipKindName(Clip::Kind kind)
{
    switch (kind) {
    case Clip::Kind::text: return QStringLiteral("text");
    case Clip::Kind::link: return QStringLiteral("link");
    case Clip::Kind::colour: return QStringLiteral("colour");
    case Clip::Kind::image: return QStringLiteral("image");
    case Clip::Kind::files: return QStringLiteral("files");
    }
    return {};
}

std::optional<Clip::Kind> clipKindNamed(const QString& name)
{
    for (Clip::Kind kind : allClipKinds)
        if (clipKindName(kind) == name) return kind;
    return std::nullopt;
}

double referenceSeconds(const QDateTime& time)
{
    return double(referenceDate().msecsTo(time)) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Rounded, not cut: 1.005 * 1000 comes out just under 1005 in binary, and cutting would lose a
    // millisecond.
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

double referenceNow()
{
    return referenceSeconds(QDateTime::currentDateTimeUtc());
}

QString contentKey(const QByteArray& bytes)
{
    // Equal bytes give equal keys, which is how addClip recognises a repeated copy.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString Clip::displayText() const
{
    switch (kind) {
    case Kind::image: return localize("Picture");
    case Kind::files: {
        QStringList names;
        for (const QString& path : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names << QFileInfo(path).fileName();
        if (names.size() == 1) return names.first();
        // The paths /a/x.txt and /b/y.txt give the count 2, then "x.txt, y.txt" without their
        // folders.
        return format(localize("%d files"), int(names.size())) + QStringLiteral(": ") +
               names.join(QStringLiteral(", "));
    }
    case Kind::text:
    case Kind::link:
    case Kind::colour: break;
    }
    QString line = text.trimmed();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QString Clip::pictureName() const
{
    // The case matters: the store's sweep compares this name exactly with those in the folder.
    return id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
}

QJsonObject Clip::toJson() const
{
    QJsonObject object{{"id", id.toString(QUuid::WithoutBraces).toUpper()},
                       {"kind", clipKindName(kind)},
                       {"text", text},
                       {"date", date},
                       {"starred", starred},
                       {"key", key}};
    if (app) object.insert(QStringLiteral("app"), *app);
    return object;
}

std::optional<Clip> Clip::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(QStringLiteral("id")), kind = o.value(QStringLiteral("kind")),
                     text = o.value(QStringLiteral("text")), date = o.value(QStringLiteral("date")),
                     starred = o.value(QStringLiteral("starred")), key = o.value(QStringLiteral("key")),
                     app = o.value(QStringLiteral("app"));
    // A missing key is undefined and fails here too. Without these checks the conversions below
    // would quietly give empty strings, 0 or false.
    if (!id.isString() || !kind.isString() || !text.isString() || !date.isDouble() || !starred.isBool() ||
        !key.isString())
        return std::nullopt;
    // A missing or null app leaves the clip without one; another type, such as a number, rejects
    // the element.
    if (!app.isUndefined() && !app.isNull() && !app.isString()) return std::nullopt;
    Clip clip;
    clip.id = QUuid::fromString(id.toString());
    const std::optional<Kind> k = clipKindNamed(kind.toString());
    // Text that is no UUID parses to a null id, so it is turned away here along with an unknown
    // kind name.
    if (clip.id.isNull() || !k) return std::nullopt;
    clip.kind = *k;
    clip.text = text.toString();
    clip.date = date.toDouble();
    clip.starred = starred.toBool();
    clip.key = key.toString();
    if (app.isString()) clip.app = app.toString();
    return clip;
}

} // namespace kestrove
