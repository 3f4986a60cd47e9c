#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>

namespace kestrove {

// What a box over a picture covers, in the order the share-safely window shows the kinds.
enum class PrivateKind { face, name, phone, email, address, card, iban, nationalID, code, manual };

inline constexpr std::array<PrivateKind, 10> allPrivateKinds{
    PrivateKind::face, PrivateKind::name, PrivateKind::phone,      PrivateKind::email, PrivateKind::address,
    PrivateKind::card, PrivateKind::iban, PrivateKind::nationalID, PrivateKind::code,  PrivateKind::manual};

// "Faces", "Names", ... in the interface language; "IBAN" is the same in every language.
QString title(PrivateKind kind);

// One box over a picture: a fraction of its width and height from the top-left corner.
struct PrivateSpot {
    QUuid id;
    PrivateKind kind = PrivateKind::manual;
    QRectF rect;
    bool hidden = true; // covered in the shared copy; otherwise only outlined in the window
    friend bool operator==(const PrivateSpot&, const PrivateSpot&) = default;
};

// A private detail found in one line of text: its kind and its characters (UTF-16 units).
struct TextHit {
    PrivateKind kind;
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const TextHit&, const TextHit&) = default;
};

// Adds the hit unless it overlaps one already there; hits that only touch are both kept.
void addHit(PrivateKind kind, qsizetype start, qsizetype length, QList<TextHit>& hits);

// The private details of one line, in the order they were accepted, none overlapping: e-mail
// addresses, IBANs, card numbers, Turkish identity numbers, phone numbers and addresses,
// Turkish mobile numbers, Turkish street addresses, names in the line, then the whole line as
// a name. An earlier detector always wins over a later one.
QList<TextHit> findInText(const QString& line);

// The line after an address line, when it carries on the address: a town, a postcode or both
// ("Bristol BS8 4QT", "10115 Berlin", "34710 Kadıköy/İstanbul"); a hit over the whole line.
std::optional<TextHit> addressGoesOn(const QString& line);

// The numeric value of every character that is a digit in any script, in order.
QList<int> digitsOf(const QString& text);

// The IBAN check: 15 to 34 letters and digits once blanks are gone, and the mod-97 rest is 1.
bool isValidIBAN(const QString& text);
// The Turkish identity number check: 11 digits, the first not 0, and both check digits right.
bool isValidNationalID(const QString& text);
// Whether the whole text reads as a person's name: one to three capitalised words of letters
// (and ' ’ - .), with name particles ("van der") between them, the first a known given name
// that is not also an ordinary word, or one followed by a known surname. A single word must be
// a given name that is no ordinary word.
bool isPersonName(const QString& text);

// What the program's name lists know of a word, case and accents aside.
struct NameFacts {
    bool given = false;    // a given name somewhere in the world
    bool family = false;   // a surname somewhere in the world
    bool ordinary = false; // also an everyday word ("Will", "Grace", "May")
};
NameFacts nameFacts(const QString& word);
bool isGivenName(const QString& word);
// A word as the name lists are keyed: accents and other marks dropped, lower case, ı ß ø ł đ æ œ
// spelled as i ss o l d ae oe, so "LUCÍA", "Lucia" and "lucía" are one key.
QString foldName(const QString& word);

} // namespace kestrove
