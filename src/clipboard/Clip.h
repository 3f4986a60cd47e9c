#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace kestrove {

// One kept copy of the clipboard history.
struct Clip {
    enum class Kind { text, link, colour, image, files };

    QUuid id; // also names the picture file of an image clip
    Kind kind = Kind::text;
    QString text;               // the copied text exactly as given; paths joined by line feeds; empty for pictures
    std::optional<QString> app; // the name of the app that was in front when the copy was seen
    double date = 0;            // seconds since 1 January 2001 00:00:00 UTC
    bool starred = false;
    QString key; // lower-case hex SHA-256 of the content's bytes

    bool operator==(const Clip&) const = default;

    // The one line shown for the clip and searched by the filter.
    QString displayText() const;
    // "<UUID>.png", the picture file's name inside the clipboard folder.
    QString pictureName() const;

    // The stored form: the keys "id", "kind", "text", "app" (left out when absent), "date",
    // "starred", "key". None for an element that is not a whole clip.
    QJsonObject toJson() const;
    static std::optional<Clip> fromJson(const QJsonValue& value);
};

inline constexpr std::array allClipKinds{Clip::Kind::text, Clip::Kind::link, Clip::Kind::colour, Clip::Kind::image,
                                         Clip::Kind::files};
QString clipKindName(Clip::Kind kind);
std::optional<Clip::Kind> clipKindNamed(const QString& name);

// The stored date form and back.
double referenceSeconds(const QDateTime& time);
QDateTime fromReferenceSeconds(double seconds);
double referenceNow();

// 64 lower-case hex digits of the SHA-256 of `bytes`.
QString contentKey(const QByteArray& bytes);

} // namespace kestrove
