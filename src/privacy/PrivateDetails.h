#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>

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

// The numeric value of every character that is a digit in any script, in order.
QList<int> digitsOf(const QString& text);

// The IBAN check: 15 to 34 letters and digits once blanks are gone, and the mod-97 rest is 1.
bool isValidIBAN(const QString& text);
// The Turkish identity number check: 11 digits, the first not 0, and both check digits right.
bool isValidNationalID(const QString& text);
// Whether the whole text reads as a person's name: one to three capitalised words of letters
// (and ' ’ - .), the first of them a known given name.
bool isPersonName(const QString& text);
// Whether a word is a given name of the list the program carries (English and Turkish names).
bool isGivenName(const QString& word);

} // namespace kestrove
