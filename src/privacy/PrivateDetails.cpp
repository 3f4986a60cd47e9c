#include "privacy/PrivateDetails.h"

#include "core/Texts.h"
#include "platform/text/Phones.h"

#include <QRegularExpression>
#include <QSet>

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

// The recogniser reads the at sign of some faces as a copyright sign, an ampersand or "(d", and may put a
// blank after a dot before a short last part ("example. co.uk").
const QRegularExpression& emailPattern()
{
    static const QRegularExpression re = pattern(QString::fromUtf8(
        R"([A-Z0-9._%+\-]+\s?(?:@|©|&|\(d(?=[A-Z]))\s?[A-Z0-9\-]+(\.(?: (?=[A-Z]{2,3}\b))?[A-Z0-9\-]+)+)"));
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
    static const QRegularExpression re =
        pattern(QStringLiteral(R"((?<!\d)(?:\+?90[ \-]?)?\(?0?5\d{2}\)?[ \-]?\d{3}[ \-]?\d{2}[ \-]?\d{2}(?!\d))"));
    return re;
}
// The address patterns spell out their own case: postcodes are capitals, town names begin with one.
QRegularExpression casedPattern(const QString& text)
{
    return QRegularExpression(text, QRegularExpression::UseUnicodePropertiesOption);
}

// A town: one to three capitalised words, joined by blanks, hyphens or a slash ("Kadıköy/İstanbul").
#define KESTROVE_TOWN R"(\p{Lu}[\p{L}\p{M}'’.]*(?:(?:[ \-]|\s*/\s*)\p{Lu}[\p{L}\p{M}'’.]*){0,2})"
// Postcodes: British, American with the state, and 4–5 digits (with a country letter or two, or
// the two Dutch letters) before the town.
// (The recogniser may read the O or Q of a small postcode as 0.)
#define KESTROVE_UK_POSTCODE R"([A-Z]{1,2}\d[A-Z\d]?\s?\d[A-Z0]{2}(?![\p{L}\d]))"
#define KESTROVE_US_STATE_ZIP R"([A-Z]{2}\s\d{5}(?:-\d{4})?(?!\d))"
#define KESTROVE_POSTCODE_TOWN R"((?:[A-Z]{1,2}-)?\d{4,5}(?:\s?[A-Z]{2})?\s+)" KESTROVE_TOWN
// Where a street line goes on: flat, door and floor numbers, then the town with its postcode.
#define KESTROVE_LOCALITY \
    "(?:" KESTROVE_POSTCODE_TOWN "|(?:" KESTROVE_TOWN R"(,?\s+)?)" KESTROVE_UK_POSTCODE "|" KESTROVE_TOWN \
    R"(,?\s+)" KESTROVE_US_STATE_ZIP "|" KESTROVE_TOWN ")"

const QRegularExpression& turkishStreetPattern()
{
    // Mahalle, cadde and sokak may follow each other, each with its name, then the numbers and
    // the district with its postcode.
    static const QRegularExpression re = casedPattern(QString::fromUtf8(
        R"((?:(?:[\p{L}\d.]+\s){1,3}(?i:mah(?:allesi|\.)?|cad(?:desi|\.)?|cd\.|sok(?:ak|ağı|\.)?|sk\.|bulvarı|blv\.)(?=[\s,]|$)[\s,]*?)+)"
        R"((?:[\s,]+(?i:no|kat|daire|d|k)\s?[:.]?\s?\d+(?:/\d+)?)*)"
        R"((?:[\s,]+(?:\d{5}\s+)?)" KESTROVE_TOWN ")?"));
    return re;
}
// A street line as English, French, Spanish, Italian, German, Dutch and Nordic addresses are written.
const QRegularExpression& streetPattern()
{
    static const QRegularExpression re = casedPattern(QString::fromUtf8(
        R"((?<![\p{L}\d])(?:)"
        // 221B Baker Street, 5 Main St
        R"(\d{1,5}[A-Za-z]?\s+(?:[\p{L}\d.'’\-]+\s+){0,3}?(?i:street|st\.?|avenue|ave\.?|road|rd\.?|boulevard|blvd\.?|lane|ln\.?|drive|dr\.?|court|ct\.?|place|pl\.?|square|sq\.?|terrace|way|close|crescent|gardens|parkway|pkwy\.?|highway|hwy\.?|row|mews|grove|hill|walk|circle|trail|plaza|alley))"
        // 12 rue de Rivoli
        R"(|\d{1,4}(?:\s?(?i:bis|ter))?,?\s+(?i:rue|avenue|boulevard|bd|chemin|allée|impasse|quai|cours|via|viale|piazza|corso|calle|avenida|paseo|rua)\s+(?:[\p{L}\p{M}'’\-]+\s?){1,4})"
        // Via Roma 12, Calle Mayor 5
        R"(|(?i:via|viale|piazza|corso|calle|avenida|avda\.|plaza|paseo|rua|rue)\s+(?:[\p{L}\p{M}'’.\-]+\s+){1,4}\d{1,4}[a-z]?)"
        // Hauptstraße 5, Keizersgracht 123; the recogniser, knowing no German, reads ß as anything
        // from B to "&" or "B8"
        R"(|\p{L}[\p{L}\-]*(?i:stra\S{1,3}e|str\.|weg|gasse|platz|allee|damm|laan|straat|gracht|plein|vej|gade|gatan|vägen|veien)\s+\d{1,4}\s?[a-z]?)"
        R"()(?=[\s,.]|$))"));
    return re;
}
const QRegularExpression& localityAfterStreet()
{
    static const QRegularExpression re = casedPattern(QString::fromUtf8(
        R"((?:[\s,]*(?i:flat|apt\.?|apartment|suite|unit|no\.?)\s?\d+[A-Za-z]?)*[\s,\-–]+)" KESTROVE_LOCALITY));
    return re;
}
// A town with a British postcode or an American state and ZIP code stands for an address alone.
const QRegularExpression& postalTownPattern()
{
    static const QRegularExpression re = casedPattern(QString::fromUtf8(
        R"((?<![\p{L}\d]))"
        "(?:" KESTROVE_TOWN R"(,?\s+)" KESTROVE_UK_POSTCODE "|" KESTROVE_TOWN R"(,\s?)" KESTROVE_US_STATE_ZIP ")"));
    return re;
}
// The line after a street line: its town with a postcode, or a town of one word (with its
// province after a slash: "Kadıköy / İstanbul"); longer lines of capitalised words without a
// postcode are a greeting or a heading as often as a town.
const QRegularExpression& localityLine()
{
    static const QRegularExpression re = casedPattern(
        QString::fromUtf8(R"(^\s*(?:)" KESTROVE_POSTCODE_TOWN "|(?:" KESTROVE_TOWN R"(,?\s+)?)" KESTROVE_UK_POSTCODE
                          "|" KESTROVE_TOWN R"(,?\s+)" KESTROVE_US_STATE_ZIP "|" KESTROVE_UK_POSTCODE
                          R"(,\s*)" KESTROVE_TOWN R"(|\p{Lu}[\p{L}\p{M}'’.]*(?:\s*/\s*\p{Lu}[\p{L}\p{M}'’.]*)?)\s*$)"));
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

// A street line with the rest of the address that follows it on the line: the town, its
// postcode and flat or door numbers.
void addStreets(const QString& line, QList<TextHit>& hits)
{
    QRegularExpressionMatchIterator it = streetPattern().globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch street = it.next();
        qsizetype end = street.capturedEnd();
        const QRegularExpressionMatch rest = localityAfterStreet().match(line, end, QRegularExpression::NormalMatch,
                                                                         QRegularExpression::AnchorAtOffsetMatchOption);
        if (rest.hasMatch()) end = rest.capturedEnd();
        addHit(PrivateKind::address, street.capturedStart(), end - street.capturedStart(), hits);
    }
}

// A capitalised word, or one in a script without capitals, of letters and ' ’ - . only.
bool isNameWord(const QString& word)
{
    if (word.isEmpty() || !word.at(0).isLetter() || word.at(0).isLower()) return false;
    return std::all_of(word.cbegin(), word.cend(), [](QChar c) {
        return c.isLetter() || c.isMark() || c == u'\'' || c == u'\u2019' || c == u'-' || c == u'.';
    });
}

// Particles of surnames, written in lower case between capitalised words: "van der Berg".
bool isNameParticle(const QString& word)
{
    static const QSet<QString> particles = {
        QStringLiteral("van"),   QStringLiteral("von"),   QStringLiteral("der"), QStringLiteral("den"),
        QStringLiteral("de"),    QStringLiteral("da"),    QStringLiteral("di"),  QStringLiteral("del"),
        QStringLiteral("della"), QStringLiteral("dos"),   QStringLiteral("das"), QStringLiteral("du"),
        QStringLiteral("la"),    QStringLiteral("le"),    QStringLiteral("ter"), QStringLiteral("ten"),
        QStringLiteral("bin"),   QStringLiteral("binti"), QStringLiteral("ibn"), QStringLiteral("al"),
        QStringLiteral("el"),    QStringLiteral("zu"),    QStringLiteral("y")};
    return particles.contains(word);
}

// A word as the lists know it: without a closing full stop or possessive 's.
QString bareWord(QString word)
{
    while (word.endsWith(u'.')) word.chop(1);
    if (word.endsWith(QStringLiteral("'s")) || word.endsWith(QString::fromUtf16(u"\u2019s"))) word.chop(2);
    return word;
}

// Words after which a capitalised word is a person: greetings take a known given name or
// surname, titles any name.
enum class Lead { none, greeting, title };

Lead leadOf(const QString& word)
{
    static const QSet<QString> greetings = [] {
        QSet<QString> set;
        for (const char* w : {"dear", "hi", "hello", "hey", "hiya", "thanks", "cheers", "merhaba", "selam", "sevgili",
                              "degerli", "hallo", "hola", "bonjour", "ciao", "liebe", "lieber", "cher", "chere"})
            set.insert(QString::fromUtf8(w));
        return set;
    }();
    static const QSet<QString> titles = [] {
        QSet<QString> set;
        for (const char* w :
             {"mr",   "mrs", "ms",  "miss", "mx",    "dr",  "prof",  "sir", "madam",  "mme",     "mlle",  "herr",
              "frau", "sr",  "sra", "sn",   "sayin", "bay", "bayan", "sig", "sig.ra", "mevrouw", "meneer"})
            set.insert(QString::fromUtf8(w));
        return set;
    }();
    const QString key = foldName(bareWord(word));
    if (titles.contains(key)) return Lead::title;
    if (greetings.contains(key)) return Lead::greeting;
    return Lead::none;
}

struct Word {
    qsizetype start;
    qsizetype length;
    QString text;
};

QList<Word> wordsOf(const QString& line)
{
    static const QRegularExpression word(QStringLiteral(R"([\p{L}\p{M}'’.\-]+)"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QList<Word> words;
    QRegularExpressionMatchIterator it = word.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString text = match.captured();
        qsizetype length = match.capturedLength();
        // A full stop that ends a sentence is not part of the name; one of an initial ("J.") is.
        while (text.size() > 2 && text.endsWith(u'.')) {
            text.chop(1);
            --length;
        }
        words << Word{match.capturedStart(), length, text};
    }
    return words;
}

// Whether two words stand next to each other, one space apart, as the words of a name do.
bool adjacent(const QString& line, const Word& a, const Word& b)
{
    return b.start == a.start + a.length + 1 && line.at(b.start - 1) == u' ';
}

// The name words that follow words[first - 1]: up to `most` capitalised words with particles
// between them. Returns the index of the last name word, or -1 when none follows.
qsizetype nameRun(const QString& line, const QList<Word>& words, qsizetype from, int most)
{
    qsizetype last = -1;
    int taken = 0;
    qsizetype i = from;
    while (i < words.size() && taken < most) {
        if (i > from && !adjacent(line, words[i - 1], words[i])) break;
        if (isNameWord(words[i].text)) {
            last = i;
            ++taken;
            ++i;
            continue;
        }
        // Particles only between name words.
        if (last < 0 || !isNameParticle(words[i].text)) break;
        qsizetype next = i;
        while (next < words.size() && isNameParticle(words[next].text) &&
               (next == i || adjacent(line, words[next - 1], words[next])))
            ++next;
        if (next >= words.size() || !adjacent(line, words[next - 1], words[next]) || !isNameWord(words[next].text))
            break;
        i = next;
    }
    return last;
}

// A given name followed by a surname reads as a person unless the given name is an everyday
// word and what follows is no known surname ("Grace Period", "May Update"), or both are
// everyday words with more capitalised words after them, as in a row of headings ("Name Price
// Quantity").
bool startsName(const QStringList& run)
{
    const NameFacts first = nameFacts(bareWord(run[0]));
    if (!first.given) return false;
    const NameFacts second = nameFacts(bareWord(run[1]));
    if (!first.ordinary) return !(second.ordinary && !second.family && !second.given);
    if (!second.family && !(second.given && !second.ordinary)) return false;
    return !(second.ordinary && run.size() > 2);
}

void addNames(const QString& line, QList<TextHit>& hits)
{
    const QList<Word> words = wordsOf(line);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const Lead lead = leadOf(words[i].text);
        if (lead != Lead::none && i + 1 < words.size()) {
            qsizetype from = i + 1;
            // "Dear Mr Smith": the title, not the greeting, leads.
            Lead rule = lead;
            if (lead == Lead::greeting && leadOf(words[from].text) == Lead::title) {
                rule = Lead::title;
                ++from;
            }
            if (from < words.size() && isNameWord(words[from].text) && leadOf(words[from].text) == Lead::none) {
                const NameFacts facts = nameFacts(bareWord(words[from].text));
                const bool person = rule == Lead::title ? !(facts.ordinary && !facts.family && !facts.given)
                                                        : facts.given || facts.family;
                const qsizetype last = person ? nameRun(line, words, from, 3) : -1;
                if (last >= 0) {
                    addHit(PrivateKind::name, words[from].start,
                           words[last].start + words[last].length - words[from].start, hits);
                    i = last;
                    continue;
                }
            }
        }
        if (!isNameWord(words[i].text) || i + 1 >= words.size()) continue;
        const qsizetype last = nameRun(line, words, i, 3);
        if (last <= i) continue;
        QStringList run;
        for (qsizetype k = i; k <= last; ++k)
            if (isNameWord(words[k].text)) run << words[k].text;
        // After another everyday word that the lists know as a name, an everyday given name is
        // one more heading of a row ("Name Price Edit Page").
        const bool inRow = i > 0 && adjacent(line, words[i - 1], words[i]) && isNameWord(words[i - 1].text) &&
                           nameFacts(bareWord(words[i - 1].text)).ordinary && nameFacts(bareWord(run[0])).ordinary;
        if (inRow || !startsName(run)) continue;
        addHit(PrivateKind::name, words[i].start, words[last].start + words[last].length - words[i].start, hits);
        i = last;
    }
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
        if (isCardNumber(match.captured()))
            addHit(PrivateKind::card, match.capturedStart(), match.capturedLength(), hits);
    }

    QRegularExpressionMatchIterator ids = nationalIdPattern().globalMatch(line);
    while (ids.hasNext()) {
        const QRegularExpressionMatch match = ids.next();
        if (isValidNationalID(match.captured()))
            addHit(PrivateKind::nationalID, match.capturedStart(), match.capturedLength(), hits);
    }

    for (const platform::PhoneMatch& phone : platform::findPhoneNumbers(line, phoneRegions()))
        addHit(PrivateKind::phone, phone.start, phone.length, hits);
    addStreets(line, hits);
    addMatches(postalTownPattern(), line, PrivateKind::address, hits);
    addMatches(turkishMobilePattern(), line, PrivateKind::phone, hits);
    addMatches(turkishStreetPattern(), line, PrivateKind::address, hits);
    addNames(line, hits);
    if (isPersonName(line)) addHit(PrivateKind::name, 0, line.size(), hits);
    return hits;
}

std::optional<TextHit> addressGoesOn(const QString& line)
{
    const QRegularExpressionMatch match = localityLine().match(line);
    if (!match.hasMatch()) return std::nullopt;
    return TextHit{PrivateKind::address, 0, line.size()};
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
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    QStringList words;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (isNameWord(parts[i]))
            words << parts[i];
        else if (!(i > 0 && i + 1 < parts.size() && isNameParticle(parts[i])))
            return false;
    }
    if (words.isEmpty() || words.size() > 3) return false;
    if (words.size() == 1) {
        const NameFacts facts = nameFacts(bareWord(words[0]));
        return facts.given && !facts.ordinary;
    }
    return startsName(words);
}

} // namespace kestrove
