#include "core/Texts.h"
#include "core/FileDials.h"
#include "core/Format.h"
#include "core/LyricsService.h"
#include "core/Recipe.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <utility>

using namespace kestrove;

namespace {

// Sets the interface language for one test and puts the previous one back.
class Language {
public:
    explicit Language(bool turkish) : before_(turkishUI()) { setTurkishUI(turkish); }
    ~Language() { setTurkishUI(before_); }
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;

private:
    bool before_;
};

// Sets the four locale variables for one test and restores them afterwards; nullptr unsets.
class LocaleEnvironment {
public:
    LocaleEnvironment(const char* language, const char* all, const char* messages, const char* lang)
    {
        const char* values[] = {language, all, messages, lang};
        for (int i = 0; i < 4; ++i) {
            saved_[i] = {qEnvironmentVariableIsSet(names_[i]), qgetenv(names_[i])};
            if (values[i])
                qputenv(names_[i], values[i]);
            else
                qunsetenv(names_[i]);
        }
    }
    ~LocaleEnvironment()
    {
        for (int i = 0; i < 4; ++i) {
            if (saved_[i].first)
                qputenv(names_[i], saved_[i].second);
            else
                qunsetenv(names_[i]);
        }
    }
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

private:
    static constexpr const char* names_[4] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::pair<bool, QByteArray> saved_[4];
};

// The placeholders of a text as the formatter reads them: for each value the text takes, the
// index of that value and the placeholder without its position ("d", ".1f", "@"). Follows
// the grammar of core/Format.cpp, so a literal "20% battery" is no placeholder.
std::vector<std::pair<int, QString>> placeholders(const QString& text)
{
    static const QString conversions = QStringLiteral("diufFeEgGxX@sc");
    std::vector<std::pair<int, QString>> found;
    int next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') continue;
        if (i + 1 < text.size() && text[i + 1] == u'%') {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        int position = 0;
        qsizetype digitsEnd = j;
        while (digitsEnd < text.size() && text[digitsEnd].isDigit()) ++digitsEnd;
        if (digitsEnd > j && digitsEnd < text.size() && text[digitsEnd] == u'$') {
            position = text.mid(j, digitsEnd - j).toInt();
            j = digitsEnd + 1;
        }
        const qsizetype specStart = j;
        while (j < text.size() && QStringLiteral("0-+ #").contains(text[j])) ++j;
        while (j < text.size() && text[j].isDigit()) ++j;
        if (j < text.size() && text[j] == u'.') {
            ++j;
            while (j < text.size() && text[j].isDigit()) ++j;
        }
        while (j < text.size() && QStringLiteral("lhqztj").contains(text[j])) ++j;
        if (j >= text.size() || !conversions.contains(text[j])) continue;
        const int index = position > 0 ? position - 1 : next++;
        found.emplace_back(index, text.mid(specStart, j - specStart + 1));
        i = j;
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Reads the C++ string literal (or adjacent literals) that starts at `at`, returning its text
// and moving `at` past it; none when no plain literal starts there.
std::optional<QString> readLiteral(const QByteArray& source, qsizetype& at)
{
    QByteArray text;
    bool any = false;
    for (;;) {
        qsizetype i = at;
        while (i < source.size() && QByteArrayView(" \t\r\n").contains(source[i])) ++i;
        if (source.mid(i, 2) == "u8") i += 2;
        if (i >= source.size() || source[i] != '"') break;
        ++i;
        while (i < source.size() && source[i] != '"') {
            if (source[i] == '\\' && i + 1 < source.size()) {
                const char escaped = source[i + 1];
                text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
                i += 2;
            } else {
                text += source[i++];
            }
        }
        if (i >= source.size()) return std::nullopt;
        at = i + 1;
        any = true;
    }
    if (!any) return std::nullopt;
    return QString::fromUtf8(text);
}

bool skipClosingParen(const QByteArray& source, qsizetype& at)
{
    while (at < source.size() && QByteArrayView(" \t\r\n").contains(source[at])) ++at;
    if (at >= source.size() || source[at] != ')') return false;
    ++at;
    return true;
}

bool isIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Every literal passed to localize as localize("...") or localize(QStringLiteral("...")) in
// one source text. A call whose argument is anything else (a variable, a concatenation with
// a macro) is not a literal and is left to its author.
QStringList localizedLiterals(const QByteArray& source)
{
    QStringList literals;
    static const QByteArray call = "localize";
    for (qsizetype at = source.indexOf(call); at >= 0; at = source.indexOf(call, at + 1)) {
        if (at > 0 && isIdentifierChar(source[at - 1])) continue;
        qsizetype i = at + call.size();
        while (i < source.size() && QByteArrayView(" \t\r\n").contains(source[i])) ++i;
        if (i >= source.size() || source[i] != '(') continue;
        ++i;
        while (i < source.size() && QByteArrayView(" \t\r\n").contains(source[i])) ++i;
        bool wrapped = false;
        if (source.mid(i, 14) == "QStringLiteral") {
            i += 14;
            while (i < source.size() && QByteArrayView(" \t\r\n").contains(source[i])) ++i;
            if (i >= source.size() || source[i] != '(') continue;
            ++i;
            wrapped = true;
        }
        auto literal = readLiteral(source, i);
        if (!literal) continue;
        if (wrapped && !skipClosingParen(source, i)) continue;
        if (!skipClosingParen(source, i)) continue;
        literals << *literal;
    }
    return literals;
}

} // namespace

TEST(Localize, EnglishInterfaceGivesEveryTextUnchanged)
{
    Language english(false);
    for (const char* text : {"Drop", "Drop ", "Convert", "Edit", "%d of %d failed: %@"})
        EXPECT_EQ(localize(text), QString::fromUtf8(text)) << text;
}

TEST(Localize, TurkishInterfaceLooksUpExactKeysOnly)
{
    Language turkish(true);
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Drop", "Bırak"},
        {"Drop ", "Damla"},
        {"Clear", "Temizle"},
        {"Clear ", "Saydam"},
        {"Tick", "Onay işareti"},
        {"Tick ", "Tık"},
        {"Working…", "Çalışıyor…"},
        // No entry: case, a missing ellipsis or an unknown text stay English.
        {"drop", "drop"},
        {"Edit", "Edit"},
        {"Working...", "Working..."},
        {"", ""},
    };
    for (const auto& [english, expected] : cases)
        EXPECT_EQ(localize(english), QString::fromUtf8(expected)) << '"' << english << '"';
}

TEST(Localize, TurkishFormatTextsReorderTheirValues)
{
    Language turkish(true);
    EXPECT_EQ(format(localize("%d of %d failed: %@"), 2, 5, QStringLiteral("Bu dosya okunamıyor")),
              QStringLiteral("5 dosyadan 2 tanesi olmadı: Bu dosya okunamıyor"));
    EXPECT_EQ(format(localize("About %@, instead of %@"), QStringLiteral("9 MB"), QStringLiteral("30 MB")),
              QStringLiteral("Yaklaşık 9 MB, şu an 30 MB"));
    // The literal percent sign is shown as it stands, never taken for a placeholder.
    EXPECT_EQ(localize("Stops by itself below 20% battery or when the computer gets hot."),
              QStringLiteral("Pil %20'nin altına inince ya da bilgisayar ısınınca kendiliğinden kapanır."));
    // Progress of the long PDF and media jobs puts the sign first.
    EXPECT_EQ(format(localize("%d %%"), 42), QStringLiteral("%42"));
}

TEST(Localize, LyricsNoticeNamesTheServiceInBothLanguages)
{
    const QString host = QString::fromUtf8(lyricsHost);
    ASSERT_FALSE(host.isEmpty());
    Language turkish(true);
    const QString text = localize(lyricsNotice);
    EXPECT_NE(text, QString::fromUtf8(lyricsNotice));
    EXPECT_TRUE(text.contains(host)) << text.toStdString();
    EXPECT_TRUE(QString::fromUtf8(lyricsNotice).endsWith(host + u'.'));
}

TEST(TurkishTable, KeysAreUniqueAndEveryTextKeepsItsPlaceholders)
{
    Language interface(true);
    const QStringList& keys = turkishTableKeys();
    ASSERT_GE(keys.size(), 420);
    QSet<QString> seen;
    for (const QString& key : keys) {
        EXPECT_FALSE(seen.contains(key)) << "duplicate key \"" << key.toStdString() << '"';
        seen.insert(key);
        const QString turkish = localize(key);
        EXPECT_FALSE(turkish.trimmed().isEmpty()) << key.toStdString();
        EXPECT_EQ(placeholders(turkish), placeholders(key))
            << '"' << key.toStdString() << "\" -> \"" << turkish.toStdString() << '"';
        EXPECT_EQ(key.endsWith(u'…'), turkish.endsWith(u'…')) << key.toStdString();
    }
}

TEST(TurkishTable, PlaceholderReadingFollowsTheFormatter)
{
    using P = std::vector<std::pair<int, QString>>;
    EXPECT_EQ(placeholders("%d of %d failed: %@"), (P{{0, "d"}, {1, "d"}, {2, "@"}}));
    EXPECT_EQ(placeholders("%2$d dosyadan %1$d tanesi olmadı: %3$@"), (P{{0, "d"}, {1, "d"}, {2, "@"}}));
    // Swapping the kinds of two values is a different text, not a reordering.
    EXPECT_NE(placeholders("%1$@ ve %2$d"), placeholders("%d and %@"));
    EXPECT_EQ(placeholders("%2$@ ve %1$d"), placeholders("%d and %@"));
    EXPECT_EQ(placeholders("below 20% battery, 100%% done, %20'nin"), P{});
    EXPECT_EQ(placeholders("%.1f MB"), (P{{0, ".1f"}}));
}

TEST(TurkishTable, EveryLiteralTheSourcesLocalizeHasATurkishText)
{
    // The reader must find both call forms, joined literals and escapes, and skip the rest.
    EXPECT_EQ(localizedLiterals(R"(a = localize("One"); b = localize( QStringLiteral ("Two") );
        c = localize("Say \"hi\"" "…"); d = localize(name); e = localize("Host " HOST);
        f = mylocalize("Not this");)"),
              (QStringList{"One", "Two", "Say \"hi\"…"}));

    const QSet<QString> keys(turkishTableKeys().cbegin(), turkishTableKeys().cend());
    const QString root = QStringLiteral(KESTROVE_SOURCE_DIR);
    ASSERT_TRUE(QDir(root).exists()) << root.toStdString();
    int files = 0;
    QStringList missing;
    QDirIterator it(root, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        for (const QString& literal : localizedLiterals(file.readAll()))
            if (!keys.contains(literal))
                missing << QDir(root).relativeFilePath(path) + QStringLiteral(": \"") + literal + u'"';
    }
    EXPECT_GT(files, 0);
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << "texts passed to localize without a Turkish entry in "
                                      "src/core/TurkishTable.cpp:\n"
                                   << missing.join(u'\n').toStdString();
}

// Dial titles and recipe step titles reach localize through helpers (`slice("…")`, a step's
// table row), where reading the sources sees no literal: build them all in Turkish instead and
// keep whatever localize found no row for.
TEST(TurkishTable, EveryTitleTheDialsAndRecipesShowHasATurkishText)
{
    Language interface(true);
    recordUntranslatedTexts(true);
    EXPECT_EQ(localize("A text no table holds"), "A text no table holds");
    EXPECT_EQ(untranslatedTexts(), QStringList{"A text no table holds"}); // the record sees a miss

    for (const FileKind kind : allFileKinds) {
        for (const int count : {1, 3}) {
            const Dial dial = makeFileDial(kind, count);
            recipeSlice(dial, starterRecipes(keyText(kind)));
            recipeSlice(dial, starterRecipes(keyText(kind)).mid(0, 1));
        }
    }
    for (const bool awake : {false, true})
        for (const bool focus : {false, true}) makeQuickDial(awake, focus);
    recipeSlice(makeFileDial(FileKind::image, 1), {defaultRecipe()});
    for (const RecipeStep::Kind step : allStepKinds()) title(step);
    const QStringList missing = untranslatedTexts();
    recordUntranslatedTexts(false);
    EXPECT_TRUE(missing.isEmpty()) << "dial or recipe texts without a Turkish entry in src/core/TurkishTable.cpp:\n"
                                   << missing.join(u'\n').toStdString();
}

TEST(SystemIsTurkish, ReadsLanguageThenTheLocaleVariables)
{
    struct Case {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        bool expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "tr_TR.UTF-8", true},
        {nullptr, nullptr, nullptr, "en_TR", false},
        {nullptr, nullptr, nullptr, "TR", false},
        {nullptr, nullptr, nullptr, nullptr, false},
        {"tr:en", nullptr, nullptr, "en_US.UTF-8", true},
        {"en:tr", nullptr, nullptr, "tr_TR.UTF-8", false},
        // An empty LANGUAGE says nothing; the locale variables decide, LC_ALL first.
        {"", nullptr, nullptr, "tr_TR.UTF-8", true},
        {"", "en_GB.UTF-8", "tr_TR.UTF-8", "tr_TR.UTF-8", false},
        {nullptr, nullptr, "tr_TR.UTF-8", "en_US.UTF-8", true},
        {nullptr, "", "", "tr", true},
    };
    for (const Case& c : cases) {
        LocaleEnvironment env(c.language, c.all, c.messages, c.lang);
        EXPECT_EQ(systemIsTurkish(), c.expected)
            << "LANGUAGE=" << (c.language ? c.language : "(unset)") << " LC_ALL=" << (c.all ? c.all : "(unset)")
            << " LC_MESSAGES=" << (c.messages ? c.messages : "(unset)") << " LANG=" << (c.lang ? c.lang : "(unset)");
    }
}

// The language flag is set once from the system on first use; these run in a fresh process
// so that no earlier test has set it yet.
TEST(TurkishUIDeathTest, FirstUseReadsTheSystemAndALaterWriteWins)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qputenv("LANGUAGE", "tr:en");
            const bool first = turkishUI() && localize("Drop") == QStringLiteral("Bırak");
            setTurkishUI(false);
            std::exit(first && !turkishUI() && localize("Drop") == QStringLiteral("Drop") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            // A write before any read is not undone by the first read.
            qputenv("LANGUAGE", "tr");
            setTurkishUI(false);
            std::exit(turkishUI() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}
