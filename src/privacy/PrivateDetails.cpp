#include "privacy/PrivateDetails.h"

#include "core/Texts.h"
#include "platform/text/Phones.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace kestrove {

namespace {

QRegularExpression pattern(const QString& text)
{
    // ICU semantics as the patterns expect: letters, digits, blanks and word edges of every script.
    return QRegularExpression(text, QRegularExpression::CaseInsensitiveOption |
                                        QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression& emailPattern()
{
    static const QRegularExpression re = pattern(QStringLiteral(R"([A-Z0-9._%+\-]+\s?@\s?[A-Z0-9\-]+(\.[A-Z0-9\-]+)+)"));
    return re;
}
const QRegularExpression& ibanPattern()
{
    static const QRegularExpression re = pattern(QStringLiteral(R"(\b[A-Z]{2}\s?\d{2}(\s?[A-Z0-9]){11,30}\b)"));
    return re;
}
const QRegularExpression& cardPattern()
{
    static const QRegularExpression re = pattern(QStringLiteral(R"((?<!\d)\d(?:[ \-]?\d){12,18}(?!\d))"));
    return re;
}
const QRegularExpression& nationalIdPattern()
{
    static const QRegularExpression re = pattern(QStringLiteral(R"((?<!\d)[1-9]\d{10}(?!\d))"));
    return re;
}
const QRegularExpression& turkishMobilePattern()
{
    static const QRegularExpression re = pattern(
        QStringLiteral(R"((?<!\d)(?:\+?90[ \-]?)?\(?0?5\d{2}\)?[ \-]?\d{3}[ \-]?\d{2}[ \-]?\d{2}(?!\d))"));
    return re;
}
const QRegularExpression& turkishStreetPattern()
{
    static const QRegularExpression re = pattern(QString::fromUtf8(
        R"((?:[\p{L}\d.]+\s){1,3}(?:mah(?:allesi|\.)?|cad(?:desi|\.)?|cd\.|sok(?:ak|ağı|\.)?|sk\.|bulvarı|blv\.)(?=[\s,]|$)(?:[\s,]+(?:no|kat|daire|d|k)\s?[:.]?\s?\d+(?:/\d+)?)*)"));
    return re;
}
// A house number, up to three words and a street word, as English addresses are written.
const QRegularExpression& englishStreetPattern()
{
    static const QRegularExpression re = pattern(QStringLiteral(
        R"((?<![\p{L}\d])\d{1,5}[A-Z]?\s+(?:[\p{L}\d.'\-]+\s+){0,3}?(?:street|st\.|avenue|ave\.|road|rd\.|boulevard|blvd\.|lane|ln\.|drive|dr\.|court|ct\.|place|pl\.|square|sq\.|terrace|way|close|crescent|gardens)(?=[\s,.]|$))"));
    return re;
}

bool luhn(const QList<int>& digits)
{
    int sum = 0;
    bool twice = false;
    for (auto it = digits.crbegin(); it != digits.crend(); ++it) {
        int value = *it;
        if (twice) {
            value *= 2;
            if (value >= 10) value -= 9;
        }
        sum += value;
        twice = !twice;
    }
    return sum % 10 == 0;
}

bool isCardNumber(const QString& text)
{
    const QList<int> digits = digitsOf(text);
    if (digits.size() < 13 || digits.size() > 19) return false;
    if (std::set<int>(digits.cbegin(), digits.cend()).size() < 2) return false;
    return luhn(digits);
}

bool isNameWord(const QString& word)
{
    if (word.isEmpty() || !word.at(0).isUpper()) return false;
    return std::all_of(word.cbegin(), word.cend(), [](QChar c) {
        return c.isLetter() || c == u'\'' || c == u'\u2019' || c == u'-' || c == u'.';
    });
}

// Phone numbers are read by the numbering plans of the interface's region and of the ones the
// program's users mostly come from.
QStringList phoneRegions()
{
    QStringList regions;
    regions << (turkishUI() ? QStringLiteral("TR") : QStringLiteral("US"));
    for (const char* region : {"TR", "US", "GB"})
        if (!regions.contains(QLatin1String(region))) regions << QString::fromLatin1(region);
    return regions;
}

void addMatches(const QRegularExpression& re, const QString& line, PrivateKind kind, QList<TextHit>& hits)
{
    QRegularExpressionMatchIterator it = re.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        addHit(kind, match.capturedStart(), match.capturedLength(), hits);
    }
}

// Names inside a line: two or three capitalised words of which the first is a given name.
void addNames(const QString& line, QList<TextHit>& hits)
{
    static const QRegularExpression word(QStringLiteral(R"([\p{L}'’.\-]+)"), QRegularExpression::UseUnicodePropertiesOption);
    struct Word {
        qsizetype start;
        qsizetype length;
    };
    QList<Word> words;
    QRegularExpressionMatchIterator it = word.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        words << Word{match.capturedStart(), match.capturedLength()};
    }
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString first = line.mid(words[i].start, words[i].length);
        if (!isNameWord(first) || !isGivenName(first)) continue;
        qsizetype last = i;
        // Further capitalised words joined by single spaces belong to the name, up to three words.
        while (last + 1 < words.size() && last - i < 2) {
            const Word& next = words[last + 1];
            const qsizetype gap = next.start - (words[last].start + words[last].length);
            if (gap != 1 || line.at(next.start - 1) != u' ' || !isNameWord(line.mid(next.start, next.length))) break;
            ++last;
        }
        if (last == i) continue;
        const qsizetype start = words[i].start;
        addHit(PrivateKind::name, start, words[last].start + words[last].length - start, hits);
        i = last;
    }
}

} // namespace

QString title(PrivateKind kind)
{
    switch (kind) {
    case PrivateKind::face: return localize("Faces");
    case PrivateKind::name: return localize("Names");
    case PrivateKind::phone: return localize("Phone numbers");
    case PrivateKind::email: return localize("Email addresses");
    case PrivateKind::address: return localize("Addresses");
    case PrivateKind::card: return localize("Card numbers");
    case PrivateKind::iban: return QStringLiteral("IBAN");
    case PrivateKind::nationalID: return localize("ID numbers");
    case PrivateKind::code: return localize("QR codes");
    case PrivateKind::manual: return localize("Your boxes");
    }
    return {};
}

void addHit(PrivateKind kind, qsizetype start, qsizetype length, QList<TextHit>& hits)
{
    const auto overlaps = [&](const TextHit& other) {
        return length > 0 && other.length > 0 && other.start < start + length && start < other.start + other.length;
    };
    if (std::none_of(hits.cbegin(), hits.cend(), overlaps)) hits << TextHit{kind, start, length};
}

QList<TextHit> findInText(const QString& line)
{
    QList<TextHit> hits;
    addMatches(emailPattern(), line, PrivateKind::email, hits);

    QRegularExpressionMatchIterator ibans = ibanPattern().globalMatch(line);
    while (ibans.hasNext()) {
        const QRegularExpressionMatch match = ibans.next();
        // The pattern swallows letters and digits that follow; the IBAN is the longest valid start.
        for (qsizetype length = match.capturedLength(); length >= 15; --length) {
            const QString candidate = line.mid(match.capturedStart(), length);
            if (candidate.back().isSpace() || !isValidIBAN(candidate)) continue;
            addHit(PrivateKind::iban, match.capturedStart(), length, hits);
            break;
        }
    }

    QRegularExpressionMatchIterator cards = cardPattern().globalMatch(line);
    while (cards.hasNext()) {
        const QRegularExpressionMatch match = cards.next();
        if (isCardNumber(match.captured())) addHit(PrivateKind::card, match.capturedStart(), match.capturedLength(), hits);
    }

    QRegularExpressionMatchIterator ids = nationalIdPattern().globalMatch(line);
    while (ids.hasNext()) {
        const QRegularExpressionMatch match = ids.next();
        if (isValidNationalID(match.captured()))
            addHit(PrivateKind::nationalID, match.capturedStart(), match.capturedLength(), hits);
    }

    for (const platform::PhoneMatch& phone : platform::findPhoneNumbers(line, phoneRegions()))
        addHit(PrivateKind::phone, phone.start, phone.length, hits);
    addMatches(englishStreetPattern(), line, PrivateKind::address, hits);
    addMatches(turkishMobilePattern(), line, PrivateKind::phone, hits);
    addMatches(turkishStreetPattern(), line, PrivateKind::address, hits);
    addNames(line, hits);
    if (isPersonName(line)) addHit(PrivateKind::name, 0, line.size(), hits);
    return hits;
}

QList<int> digitsOf(const QString& text)
{
    QList<int> digits;
    const QList<uint> points = text.toUcs4();
    for (uint point : points) {
        const int value = QChar::digitValue(char32_t(point));
        if (value >= 0) digits << value;
    }
    return digits;
}

bool isValidIBAN(const QString& text)
{
    QString compact;
    for (QChar c : text)
        if (!c.isSpace()) compact += c.toUpper();
    if (compact.size() < 15 || compact.size() > 34) return false;
    for (QChar c : compact)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
    const QString moved = compact.mid(4) + compact.left(4);
    int rest = 0;
    for (QChar c : moved) {
        const int value = c.isDigit() ? c.unicode() - '0' : c.unicode() - 'A' + 10;
        rest = value < 10 ? (rest * 10 + value) % 97 : (rest * 100 + value) % 97;
    }
    return rest == 1;
}

bool isValidNationalID(const QString& text)
{
    const QList<int> d = digitsOf(text);
    if (d.size() != 11 || d[0] == 0) return false;
    const int odd = d[0] + d[2] + d[4] + d[6] + d[8];
    const int even = d[1] + d[3] + d[5] + d[7];
    const int tenth = ((7 * odd - even) % 10 + 10) % 10;
    int sum = 0;
    for (int i = 0; i < 10; ++i) sum += d[i];
    return d[9] == tenth && d[10] == sum % 10;
}

bool isPersonName(const QString& text)
{
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty() || words.size() > 3) return false;
    if (!std::all_of(words.cbegin(), words.cend(), isNameWord)) return false;
    return isGivenName(words.first());
}

} // namespace kestrove
