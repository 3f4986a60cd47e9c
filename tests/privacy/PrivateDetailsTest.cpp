/*
 * Checks how private details are found in plain text. Tables of sample lines go through
 * findInText, and each hit is cut back out of its line by start and length, so a wrong range fails
 * just as a wrong kind does. Narrower tests call the building blocks directly: the checksums, name
 * folding, the test for a line that continues an address, and the list that refuses overlapping
 * hits. The samples cover near misses as well as matches, because covering ordinary words is as
 * much a failure as missing a detail.
 */
#include "privacy/PrivateDetails.h"

#include "support/English.h"

#include <gtest/gtest.h>

using namespace kestrove;

namespace {

// The hits of a line as "kind:text" for readable comparisons.
QStringList hitsOf(const QString& line)
{
    // Order is kept as findInText returns it, so the comparison also fixes the order of hits.
    // Cutting by start and length turns an offset that is one off into a visibly wrong text
    // instead of a bare number.
    QStringList out;
    for (const TextHit& hit : findInText(line)) {
        out << QString::number(int(hit.kind)) + u':' + line.mid(hit.start, hit.length);
    }
    return out;
}

// Builds the expected side in the same form as hitsOf; the two formats must change together or
// every row with a hit fails.
QString hit(PrivateKind kind, const QString& text)
{
    return QString::number(int(kind)) + u':' + text;
}

class PrivateDetails : public kestrove::testing::EnglishInterface {};

} // namespace

TEST_F(PrivateDetails, ChecksumsOfAccountsCardsAndIdentityNumbers)
{
    // The text is UTF-8 and is printed with a failing check, so the row can be told apart without
    // a name.
    struct Case {
        const char* text;
        bool valid;
    };
    // Spaces between groups are accepted and hyphens are not. Changing the last digits from 00 to
    // 01 breaks the remainder by 97, which must be 1, and "DE89 3704" is refused as a fragment
    // although it starts like a real number. The GB and FR rows carry letters inside the account
    // part, which count as two-digit numbers in that remainder.
    for (const Case& c : {Case{"DE89 3704 0044 0532 0130 00", true}, Case{"DE89370400440532013000", true},
                          Case{"GB82 WEST 1234 5698 7654 32", true}, Case{"TR33 0006 1005 1978 6457 8413 26", true},
                          Case{"FR14 2004 1010 0505 0001 3M02 606", true}, Case{"DE89 3704 0044 0532 0130 01", false},
                          Case{"DE89 3704", false}, Case{"DE89-3704-0044-0532-0130-00", false}})
        EXPECT_EQ(isValidIBAN(QString::fromUtf8(c.text)), c.valid) << c.text;

    // For 10000000146 the odd places of the first nine digits add up to 2 and the even ones to 0,
    // so the tenth digit is 2 × 7 - 0 = 14, mod 10 = 4. The first ten digits add up to 6, which is
    // the eleventh. Ending in 7 breaks that last step; the other two rows start with zero or have
    // only ten digits.
    for (const Case& c :
         {Case{"10000000146", true}, Case{"10000000147", false}, Case{"01234567890", false}, Case{"1000000014", false}})
        EXPECT_EQ(isValidNationalID(QString::fromUtf8(c.text)), c.valid) << c.text;

    // Digits of other scripts count as digits.
    EXPECT_EQ(digitsOf(QString::fromUtf16(u"1a٢ ३")), (QList<int>{1, 2, 3}));
}

// Whole lists are compared, so an extra hit fails a row just as a missing one does, and an empty
// list demands that nothing at all is found in the line.
TEST_F(PrivateDetails, FindsEachKindOverExactlyItsCharacters)
{
    struct Case {
        QString line;
        QStringList hits;
    };
    // Card numbers need the Luhn sum to be a multiple of 10: 4111 1111 1111 1111 gives 8 + 7 × 2 +
    // 8 = 30, ending in 2 gives 31, and sixteen ones give 24. In 910000000146 a valid identity
    // number follows a 9, but a number cut out of a longer run of digits must not count. A
    // four-word name yields its first three words only, and a phone number keeps its opening
    // bracket or plus sign.
    const Case cases[] = {
        {QStringLiteral("Pay to DE89 3704 0044 0532 0130 00 please"),
         {hit(PrivateKind::iban, QStringLiteral("DE89 3704 0044 0532 0130 00"))}},
        // The pattern swallows what follows; the IBAN is found by shortening the match.
        {QStringLiteral("IBAN DE89 3704 0044 0532 0130 00 AB12"),
         {hit(PrivateKind::iban, QStringLiteral("DE89 3704 0044 0532 0130 00"))}},
        {QStringLiteral("card 4111 1111 1111 1111 exp"),
         {hit(PrivateKind::card, QStringLiteral("4111 1111 1111 1111"))}},
        {QStringLiteral("card 1111 1111 1111 1111"), {}},
        {QStringLiteral("card 4111 1111 1111 1112"), {}},
        {QStringLiteral("12345678901234567890"), {}},
        {QStringLiteral("TC 10000000146"), {hit(PrivateKind::nationalID, QStringLiteral("10000000146"))}},
        {QStringLiteral("01000000146"), {}},
        {QStringLiteral("910000000146"), {}},
        {QStringLiteral("mail ada @ example.com now"), {hit(PrivateKind::email, QStringLiteral("ada @ example.com"))}},
        // As the recogniser misreads some at signs and dots.
        {QString::fromUtf16(u"to j.okafor © mail.example.org"),
         {hit(PrivateKind::email, QString::fromUtf16(u"j.okafor © mail.example.org"))}},
        {QStringLiteral("to j.okafor & mail.example.org"),
         {hit(PrivateKind::email, QStringLiteral("j.okafor & mail.example.org"))}},
        {QStringLiteral("to laszlo.kovacs(dexample.hu"),
         {hit(PrivateKind::email, QStringLiteral("laszlo.kovacs(dexample.hu"))}},
        {QStringLiteral("at anna.smit@example. co.uk"),
         {hit(PrivateKind::email, QStringLiteral("anna.smit@example. co.uk"))}},
        {QStringLiteral("see (details) and a@b.com. Thanks"), {hit(PrivateKind::email, QStringLiteral("a@b.com"))}},
        {QStringLiteral("0532 123 45 67"), {hit(PrivateKind::phone, QStringLiteral("0532 123 45 67"))}},
        {QStringLiteral("Tel +90 532 123 45 67"), {hit(PrivateKind::phone, QStringLiteral("+90 532 123 45 67"))}},
        {QStringLiteral("(532) 123 45 67"), {hit(PrivateKind::phone, QStringLiteral("(532) 123 45 67"))}},
        {QStringLiteral("Call (650) 253-0000 today"), {hit(PrivateKind::phone, QStringLiteral("(650) 253-0000"))}},
        {QString::fromUtf16(u"Çiçek Cad. No: 12/3"),
         {hit(PrivateKind::address, QString::fromUtf16(u"Çiçek Cad. No: 12/3"))}},
        {QString::fromUtf16(u"ÇİÇEK CAD. NO: 12/3"),
         {hit(PrivateKind::address, QString::fromUtf16(u"ÇİÇEK CAD. NO: 12/3"))}},
        {QStringLiteral("Ship to 221B Baker Street, London"),
         {hit(PrivateKind::address, QStringLiteral("221B Baker Street, London"))}},
        {QStringLiteral("Signed by Emily Carter on Monday"), {hit(PrivateKind::name, QStringLiteral("Emily Carter"))}},
        {QString::fromUtf16(u"Ayşe Yılmaz"), {hit(PrivateKind::name, QString::fromUtf16(u"Ayşe Yılmaz"))}},
        {QStringLiteral("ayşe yılmaz"), {}},
        {QStringLiteral("Emily Rose Anne Carter"), {hit(PrivateKind::name, QStringLiteral("Emily Rose Anne"))}},
        // The earlier detector wins: nothing inside an e-mail address is a name or a phone.
        {QStringLiteral("Emily.Carter@example.com"),
         {hit(PrivateKind::email, QStringLiteral("Emily.Carter@example.com"))}},
    };
    for (const Case& c : cases) EXPECT_EQ(hitsOf(c.line), c.hits) << c.line.toStdString();
}

// Covers both directions for names: people of many origins must be found, and capitalised headings
// or greetings must not be taken for people.
TEST_F(PrivateDetails, NamesOfEveryOriginInAnyCaseButNotOrdinaryWords)
{
    struct Case {
        QString line;
        QStringList names;
    };
    const auto u = [](const char16_t* text) { return QString::fromUtf16(text); };
    // "and" or a comma separates two people, while "van der", "Al-" and an apostrophe stay inside
    // one name. A greeting lets a single given name count, as in "Hi Laszlo", and a title such as
    // "Ms" or "Dr." is left out of the hit. Grace is a person before Kelly but not before Period,
    // so the word that follows decides.
    const Case cases[] = {
        {u(u"Booked by Priya Patel and Wei Zhang"), {u(u"Priya Patel"), u(u"Wei Zhang")}},
        {u(u"Fiona Gallagher, Lucía Fernandez, Lucia Fernandez"),
         {u(u"Fiona Gallagher"), u(u"Lucía Fernandez"), u(u"Lucia Fernandez")}},
        {u(u"From: Mohammed Al-Sayed"), {u(u"Mohammed Al-Sayed")}},
        {u(u"Cc Siobhan O'Neill and Anna van der Berg"), {u(u"Siobhan O'Neill"), u(u"Anna van der Berg")}},
        {u(u"SIGNED JOHN SMITH"), {u(u"JOHN SMITH")}},
        {u(u"Hi Laszlo, see you"), {u(u"Laszlo")}},
        {u(u"Dear Ms Okonkwo-Bello,"), {u(u"Okonkwo-Bello")}},
        {u(u"Sayın Tolga Kılıç"), {u(u"Tolga Kılıç")}},
        {u(u"Merhaba Gizem"), {u(u"Gizem")}},
        {u(u"Dr. Jürgen Groß replied"), {u(u"Jürgen Groß")}},
        {u(u"Will Smith and Grace Kelly"), {u(u"Will Smith"), u(u"Grace Kelly")}},
        // Given names that are everyday words, with no surname after them, are not people.
        {u(u"Grace Period ends in May Update"), {}},
        {u(u"Hello World, Dear Customer"), {}},
        {u(u"New Name Price Edit Page"), {}},
        {u(u"Name Price Quantity Total"), {}},
        {u(u"Join the New York office"), {}},
        {u(u"emily carter"), {}},
    };
    for (const Case& c : cases) {
        QStringList names;
        // Other kinds are skipped here, so a row says nothing about addresses or phones that the
        // same line might yield.
        for (const TextHit& h : findInText(c.line))
            if (h.kind == PrivateKind::name) names << c.line.mid(h.start, h.length);
        EXPECT_EQ(names, c.names) << c.line.toStdString() << " -> " << names.join(u'|').toStdString();
    }
    // Folding removes case, accents and the difference between dotted and dotless i, so "Işık" and
    // "isik" become one key. Name lookup has to give the same answer for "László" and "LASZLO",
    // since capitals in scanned text often lose their accents.
    EXPECT_EQ(foldName(u(u"LUCÍA")), foldName(QStringLiteral("lucia")));
    EXPECT_EQ(foldName(u(u"Işık")), foldName(QStringLiteral("isik")));
    EXPECT_TRUE(isGivenName(u(u"László")) && isGivenName(QStringLiteral("LASZLO")));
}

// An address must come back as one hit from street to town; a split into street and postcode would
// leave two entries in the list and fail the row.
TEST_F(PrivateDetails, WholeAddressesWithPostcodeAndTown)
{
    struct Case {
        QString line;
        QStringList addresses;
    };
    const auto u = [](const char16_t* text) { return QString::fromUtf16(text); };
    // Words around the address, such as "Send to", "Office:" and "today", stay outside the hit.
    // "BS8 40T" has a digit where a British postcode has a letter, as when Q is read as 0, and
    // still has to be taken whole. The last row holds two numbers that could be a year and a
    // postcode, but without a street or town they are no address.
    const Case cases[] = {
        {u(u"Send to 12 Clifton Road, Bristol BS8 4QT today"), {u(u"12 Clifton Road, Bristol BS8 4QT")}},
        {u(u"Office: London NW1 6XE"), {u(u"London NW1 6XE")}},
        {u(u"Ship to 12 Clifton Road, Bristol BS8 40T"), {u(u"12 Clifton Road, Bristol BS8 40T")}},
        {u(u"1600 Amphitheatre Parkway, Mountain View, CA 94043"),
         {u(u"1600 Amphitheatre Parkway, Mountain View, CA 94043")}},
        {u(u"Springfield, IL 62704"), {u(u"Springfield, IL 62704")}},
        {u(u"Hauptstraße 5, 10115 Berlin"), {u(u"Hauptstraße 5, 10115 Berlin")}},
        // As the recogniser reads ß with only English and Turkish letters to choose from.
        {u(u"HauptstraBe 5, 10115 Berlin"), {u(u"HauptstraBe 5, 10115 Berlin")}},
        {u(u"12 rue de Rivoli, 75001 Paris"), {u(u"12 rue de Rivoli, 75001 Paris")}},
        {u(u"Caferağa Mah. Moda Cad. No: 12 D: 3 Kadıköy/İstanbul"),
         {u(u"Caferağa Mah. Moda Cad. No: 12 D: 3 Kadıköy/İstanbul")}},
        {u(u"Order 2024 of 10115 items"), {}},
    };
    for (const Case& c : cases) {
        QStringList found;
        for (const TextHit& h : findInText(c.line))
            if (h.kind == PrivateKind::address) found << c.line.mid(h.start, h.length);
        EXPECT_EQ(found, c.addresses) << c.line.toStdString();
    }
    // The town on the line after the street is part of the address; other lines are not.
    for (const char16_t* next :
         {u"Bristol BS8 4QT", u"BS8 4QT", u"10115 Berlin", u"34710 Kadıköy / İSTANBUL", u"Kadıköy"})
        EXPECT_TRUE(addressGoesOn(u(next)).has_value()) << u(next).toStdString();
    // These are the lines likely to follow a street in a letter or an invoice. Accepting one would
    // stretch the address over text that does not belong to it, so neither capitals nor digits
    // alone may be enough.
    for (const char16_t* next :
         {u"Dear Sir,", u"Thank you for your order", u"Total: 42.00", u"Hello World, Dear Customer"})
        EXPECT_FALSE(addressGoesOn(u(next)).has_value()) << u(next).toStdString();
}

// A hit covers start up to, but not including, start + length. The e-mail covers 0 to 4 and the
// phone 5 to 7, so they only touch; the name from 7 shares character 7 with the phone and is
// dropped, because the hit added first wins. An empty hit at 20 overlaps nothing and is kept.
TEST_F(PrivateDetails, HitsThatTouchAreKeptAndOverlapsDropped)
{
    QList<TextHit> hits;
    addHit(PrivateKind::email, 0, 5, hits);
    addHit(PrivateKind::phone, 5, 3, hits);
    addHit(PrivateKind::name, 7, 4, hits);
    addHit(PrivateKind::name, 20, 0, hits);
    EXPECT_EQ(hits,
              (QList<TextHit>{{PrivateKind::email, 0, 5}, {PrivateKind::phone, 5, 3}, {PrivateKind::name, 20, 0}}));
}

// Stricter than the search inside a line: four words are refused outright, where findInText would
// take the first three. Capitals alone do not make a name, as "Invoice Total" shows, and a word of
// digits rules the line out.
TEST_F(PrivateDetails, AWholeLineIsANameOnlyWhenItReadsAsOne)
{
    EXPECT_TRUE(isPersonName(QStringLiteral("Emily Carter")));
    EXPECT_TRUE(isPersonName(QString::fromUtf16(u"Zeynep Öztürk")));
    EXPECT_TRUE(isPersonName(QStringLiteral("Mary O'Neil-Smith")));
    EXPECT_FALSE(isPersonName(QStringLiteral("emily carter")));
    EXPECT_FALSE(isPersonName(QStringLiteral("Emily Rose Anne Carter")));
    EXPECT_FALSE(isPersonName(QStringLiteral("Invoice Total")));
    EXPECT_FALSE(isPersonName(QStringLiteral("Emily 42")));
}
