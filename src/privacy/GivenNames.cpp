// Given names, surnames and the ordinary words among them, for telling a person's name from other
// capitalised words in a picture's text. The table is made at build time from the given names
// and surnames of Debian's fake-data packages (some ninety locales, MIT licence) and marks the
// names that an English word list also has in lower case ("Will", "Grace"). Common Turkish given
// names those lists lack are kept here. A name missing from both is simply not found, which the
// share-safely window's hint to check the picture covers.
#include "privacy/PrivateDetails.h"

#include <QSet>

#include <algorithm>
#include <string_view>

namespace kestrove {

namespace {

#include "privacy/NameTable.inc"

const char* const moreGivenNames[] = {
    "Ahmet",  "Ali",    "Alp",    "Arda",    "Aslı",   "Ayla",    "Aylin",    "Aysel",    "Ayşe",   "Ayşegül", "Bahar",
    "Barış",  "Berk",   "Berna",  "Burak",   "Burcu",  "Can",     "Canan",    "Cem",      "Cemal",  "Cengiz",  "Ceren",
    "Damla",  "Defne",  "Demir",  "Deniz",   "Derya",  "Dilek",   "Ebru",     "Ece",      "Ecrin",  "Efe",     "Ege",
    "Elif",   "Emel",   "Emine",  "Emir",    "Emre",   "Engin",   "Erkan",    "Esra",     "Eylül",  "Fadime",  "Fatma",
    "Fatih",  "Filiz",  "Gamze",  "Gizem",   "Gökhan", "Gül",     "Gülay",    "Gülsüm",   "Hakan",  "Halil",   "Hande",
    "Hasan",  "Hatice", "Havva",  "Hayriye", "Hülya",  "Hüseyin", "Irmak",    "İbrahim",  "İlker",  "İrem",    "İsmail",
    "Kaan",   "Kadir",  "Kemal",  "Kerem",   "Leyla",  "Mehmet",  "Melek",    "Melike",   "Meltem", "Merve",   "Mert",
    "Metin",  "Mine",   "Murat",  "Mustafa", "Nazlı",  "Nehir",   "Neslihan", "Nur",      "Nuri",   "Oğuz",    "Onur",
    "Orhan",  "Osman",  "Özge",   "Özlem",   "Pınar",  "Ramazan", "Recep",    "Rukiye",   "Sabri",  "Selin",   "Selim",
    "Serkan", "Serpil", "Sevgi",  "Sibel",   "Sinan",  "Songül",  "Suat",     "Süleyman", "Şule",   "Tolga",   "Tuba",
    "Tuna",   "Tuncay", "Türkan", "Uğur",    "Umut",   "Volkan",  "Yağmur",   "Yasemin",  "Yavuz",  "Yiğit",   "Yunus",
    "Yusuf",  "Zehra",  "Zeynep", "Ömer",    "Ümit",
};

// Words that read as given names in the lists but name months and days, which headings and
// dates capitalise far more often than people are called so.
const char* const calendarWords[] = {
    "January",   "February", "March",    "April",    "May",       "June",    "July",      "August",
    "September", "October",  "November", "December", "Monday",    "Tuesday", "Wednesday", "Thursday",
    "Friday",    "Saturday", "Sunday",   "Ocak",     "Şubat",     "Mart",    "Nisan",     "Mayıs",
    "Haziran",   "Temmuz",   "Ağustos",  "Eylül",    "Ekim",      "Kasım",   "Aralık",    "Pazartesi",
    "Salı",      "Çarşamba", "Perşembe", "Cuma",     "Cumartesi", "Pazar",
};

// Words of screens and forms that some lists give as given names ("New", "Page"); on a screen
// they are never one.
const char* const screenWords[] = {
    "New",   "Name",    "Edit",    "Page",    "Price",   "Sale",   "Home",    "Help",    "View",   "Save",
    "File",  "Open",    "Close",   "Search",  "Next",    "Back",   "Done",    "Cancel",  "Delete", "Share",
    "Send",  "Reply",   "Forward", "Print",   "Copy",    "Paste",  "Select",  "Start",   "Stop",   "Play",
    "Pause", "Total",   "Date",    "Time",    "Note",    "Notes",  "Status",  "Street",  "Road",   "City",
    "State", "Country", "Order",   "Account", "Balance", "Amount", "Subject", "Message",
};

QSet<QString> foldedSet(const char* const* begin, const char* const* end)
{
    QSet<QString> set;
    for (auto it = begin; it != end; ++it) set.insert(foldName(QString::fromUtf8(*it)));
    return set;
}

unsigned char tableFlags(const QString& folded)
{
    const QByteArray key = folded.toUtf8();
    const std::string_view wanted(key.constData(), size_t(key.size()));
    const auto entry = [](int i) {
        const char* start = nameText + nameOffsets[i];
        const char* end = start;
        while (*end != '\n') ++end;
        return std::string_view(start, size_t(end - start));
    };
    int low = 0, high = kNameCount;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (entry(mid) < wanted)
            low = mid + 1;
        else
            high = mid;
    }
    return low < kNameCount && entry(low) == wanted ? nameFlags[low] : 0;
}

} // namespace

QString foldName(const QString& word)
{
    // As cmake/NameTable.py folds the table: marks dropped, lower case, a few letters spelled out.
    const QString decomposed = word.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) continue;
        const QChar lower = c.toLower();
        switch (lower.unicode()) {
        case u'ı': folded += u'i'; break;
        case u'ß': folded += QStringLiteral("ss"); break;
        case u'ø': folded += u'o'; break;
        case u'ł': folded += u'l'; break;
        case u'đ':
        case u'ð': folded += u'd'; break;
        case u'æ': folded += QStringLiteral("ae"); break;
        case u'œ': folded += QStringLiteral("oe"); break;
        case u'þ': folded += QStringLiteral("th"); break;
        case u'ς': folded += u'σ'; break;
        case u'’': folded += u'\''; break;
        default: folded += lower;
        }
    }
    return folded;
}

NameFacts nameFacts(const QString& word)
{
    static const QSet<QString> more = foldedSet(std::begin(moreGivenNames), std::end(moreGivenNames));
    static const QSet<QString> calendar = foldedSet(std::begin(calendarWords), std::end(calendarWords));
    static const QSet<QString> screen = foldedSet(std::begin(screenWords), std::end(screenWords));
    const QString folded = foldName(word);
    if (folded.isEmpty()) return {};
    const unsigned char flags = tableFlags(folded);
    NameFacts facts;
    facts.given = ((flags & kGiven) || more.contains(folded)) && !screen.contains(folded);
    facts.family = flags & kFamily;
    facts.ordinary = (flags & kOrdinary) || calendar.contains(folded);
    return facts;
}

bool isGivenName(const QString& word)
{
    return nameFacts(word).given;
}

} // namespace kestrove
