#include "platform/desktop/Icons.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace kestrove::platform;

namespace {

QString sourceRoot()
{
    // This file lies in tests/platform/ of the source tree.
    return QFileInfo(QString::fromUtf8(__FILE__)).absoluteDir().filePath(QStringLiteral("../../src"));
}

// Names of symbol families: the first word of every symbol name in the table, and of the
// families the app may still reach for. A dotted literal of one of these families is a symbol.
QSet<QString> symbolFamilies()
{
    QSet<QString> families{QStringLiteral("star"),     QStringLiteral("sun"),     QStringLiteral("bolt"),
                           QStringLiteral("hand"),     QStringLiteral("globe"),   QStringLiteral("gearshape"),
                           QStringLiteral("clock"),    QStringLiteral("play"),    QStringLiteral("pause"),
                           QStringLiteral("mic"),      QStringLiteral("video"),   QStringLiteral("bell"),
                           QStringLiteral("tag"),      QStringLiteral("heart"),   QStringLiteral("magnifyingglass"),
                           QStringLiteral("backward"), QStringLiteral("forward"), QStringLiteral("xmark")};
    for (const IconEntry& entry : iconTable())
        families.insert(QString::fromLatin1(entry.symbol).section(QLatin1Char('.'), 0, 0));
    return families;
}

// The code of a source with its comments taken out and its raw string literals emptied; other
// string and character literals stay whole.
QString withoutComments(const QString& text)
{
    QString code;
    code.reserve(text.size());
    const qsizetype n = text.size();
    // The end of the literal that opens at `i` with `quote`, past its closing quote.
    const auto endOfLiteral = [&](qsizetype i, QChar quote) {
        qsizetype j = i + 1;
        while (j < n && text[j] != quote) j += text[j] == QLatin1Char('\\') ? 2 : 1;
        return std::min(j + 1, n);
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        const bool identifierBefore = i > 0 && (text[i - 1].isLetterOrNumber() || text[i - 1] == QLatin1Char('_'));
        if (text.mid(i, 2) == QStringLiteral("//")) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end;
        } else if (text.mid(i, 2) == QStringLiteral("/*")) {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            code += QLatin1Char(' ');
        } else if (c == QLatin1Char('R') && !identifierBefore && text.mid(i + 1, 1) == QStringLiteral("\"")) {
            const qsizetype open = text.indexOf(QLatin1Char('('), i + 2);
            const QString close = QLatin1Char(')') + text.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const qsizetype end = text.indexOf(close, open);
            i = end < 0 ? n : end + close.size();
            code += QStringLiteral("\"\"");
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = endOfLiteral(i, c);
            code += text.mid(i, end - i);
            i = end;
        } else {
            code += c;
            ++i;
        }
    }
    return code;
}

// The string literals of a source, each with whether the code uses it as a symbol, read from
// its code however its lines are laid out. A symbol is every literal of a clause (the code
// between two commas or semicolons at one depth of brackets) that talks about a symbol
// (`.symbol = "trash"`), or whose brackets were opened by such code (`setSymbolLabel(chip,
// text, "eye")`, `shotSymbols[] = {...}`); and where dials are built, the symbol argument of a
// builder's `slice(title, symbol, ...)` or `option(title, action, symbol)`.
QList<std::pair<QString, bool>> literalsOf(const QString& text)
{
    static const QRegularExpression token(QStringLiteral(
        R"re((?:QStringLiteral|QLatin1String|QLatin1StringView|QByteArrayLiteral)\s*\(\s*"((?:[^"\\]|\\.)*)"\s*\))re"
        R"re(|(?:u8|u|U|L)?"((?:[^"\\]|\\.)*)")re"
        R"re(|([(\[{])|([)\]}])|([,;]))re"
        R"re(|'(?:[^'\\]|\\.)*'|[^"'()\[\]{},;QuUL]+|[QuUL])re"));
    static const QRegularExpression builder(QStringLiteral(R"(\b(slice|option)\s*$)"));
    // What opens a block rather than a list: after its closing brace a new statement begins.
    static const QRegularExpression blockAfter(
        QStringLiteral(R"((\)|\belse|\bdo|\btry|\bconst|\boverride|\bnoexcept|\bfinal|\bmutable)\s*$)"));
    static const QRegularExpression blockOf(QStringLiteral(R"(\b(class|struct|namespace|enum|union)\b[^=]*$)"));
    const bool buildsDials = text.contains(QStringLiteral("DialSlice")) || text.contains(QStringLiteral("DialOption"));
    const auto talksOfSymbols = [](const QString& code) {
        return code.contains(QStringLiteral("symbol"), Qt::CaseInsensitive);
    };

    struct Group {
        QString opener;       // the code of the clause before its bracket
        QString clause;       // since the last comma or semicolon
        QStringList literals; // of the clause
        QString all;          // everything inside, for the clause around the group
        int argument = 0;     // commas before the clause
    };
    QList<std::pair<QString, bool>> found;
    QList<Group> stack{Group{}};
    const auto closeClause = [&](Group& group) {
        const QRegularExpressionMatch call = builder.match(group.opener);
        const bool symbolArgument =
            buildsDials && call.hasMatch() && group.argument == (call.captured(1) == QStringLiteral("slice") ? 1 : 2);
        const bool symbols = symbolArgument || talksOfSymbols(group.clause) || talksOfSymbols(group.opener);
        for (const QString& literal : group.literals) found.append({literal, symbols});
        group.clause.clear();
        group.literals.clear();
    };
    const QString code = withoutComments(text);
    for (auto it = token.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        Group& group = stack.last();
        if (m.hasCaptured(1) || m.hasCaptured(2)) {
            const QString literal = m.hasCaptured(1) ? m.captured(1) : m.captured(2);
            group.clause += QStringLiteral("\"%1\"").arg(literal);
            group.all += QStringLiteral("\"%1\"").arg(literal);
            group.literals += literal;
        } else if (m.hasCaptured(3)) {
            Group opened;
            opened.opener = group.clause;
            stack.append(opened);
        } else if (m.hasCaptured(4)) {
            if (stack.size() == 1) continue;
            closeClause(group);
            const Group inner = stack.takeLast();
            Group& outer = stack.last();
            outer.clause += QLatin1Char('(') + inner.all + QLatin1Char(')');
            outer.all += QLatin1Char('(') + inner.all + QLatin1Char(')');
            if (m.captured(4) == QStringLiteral("}") &&
                (blockAfter.match(inner.opener).hasMatch() || blockOf.match(inner.opener).hasMatch()))
                closeClause(outer);
        } else if (m.hasCaptured(5)) {
            closeClause(group);
            group.all += m.captured(5);
            group.argument = m.captured(5) == QStringLiteral(",") ? group.argument + 1 : 0;
        } else {
            group.clause += m.captured(0);
            group.all += m.captured(0);
        }
    }
    closeClause(stack.first());
    return found;
}

// The string literals of the sources that name symbols: every dotted literal of a symbol family
// ("arrow.left.arrow.right"; file names such as "doc.pdf" are left out), and every lower-case
// word literal the code uses as a symbol (literalsOf).
QSet<QString> symbolLiteralsInSources()
{
    static const QRegularExpression dotted(QStringLiteral(R"(^[a-z][a-z0-9]*(\.[a-z0-9]+)+$)"));
    static const QRegularExpression word(QStringLiteral(R"(^[a-z][a-z0-9]*(\.[a-z0-9]+)*$)"));
    const QSet<QString> families = symbolFamilies();
    const QMimeDatabase mime;
    const auto isFileName = [&](const QString& text) {
        return text.contains(QLatin1Char('.')) && !mime.mimeTypesForFileName(text).isEmpty();
    };
    QSet<QString> found;
    QDirIterator files(sourceRoot(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith(QStringLiteral("/platform/Icons.cpp")) ||
            path.endsWith(QStringLiteral("/core/TurkishTable.cpp")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const auto& [name, symbol] : literalsOf(QString::fromUtf8(file.readAll()))) {
            if (!word.match(name).hasMatch() || isFileName(name)) continue;
            const bool ofFamily =
                dotted.match(name).hasMatch() && families.contains(name.section(QLatin1Char('.'), 0, 0));
            if (ofFamily || symbol) found.insert(name);
        }
    }
    return found;
}

// name -> codepoint from the font package's own list, when it is installed.
QHash<QString, uint> packageCodepoints()
{
    QHash<QString, uint> map;
    QFile list(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
    if (!list.open(QIODevice::ReadOnly)) return map;
    static const QRegularExpression entry(QStringLiteral(R"re("([a-z0-9_]+)":\s*([0-9a-f]+))re"));
    for (auto match = entry.globalMatch(QString::fromUtf8(list.readAll())); match.hasNext();) {
        const auto m = match.next();
        map.insert(m.captured(1), m.captured(2).toUInt(nullptr, 16));
    }
    return map;
}

} // namespace

TEST(Icons, EverySymbolTheSourcesUseHasAnIcon)
{
    const QSet<QString> used = symbolLiteralsInSources();
    // The scan itself works: the picture dial's first slice is always among what it finds.
    ASSERT_TRUE(used.contains(QStringLiteral("arrow.left.arrow.right")));
    ASSERT_TRUE(used.contains(QStringLiteral("trash")));
    for (const QString& symbol : used)
        EXPECT_TRUE(iconFor(symbol).has_value()) << "no icon for the symbol \"" << symbol.toStdString() << "\"";
}

// The scan reads the code, not its lines: the same code wrapped otherwise names the same
// symbols, and only the literals used as symbols count.
TEST(Icons, TheSourceScanDoesNotDependOnTheLayout)
{
    const auto symbolsIn = [](const QString& code) {
        QStringList symbols;
        for (const auto& [name, symbol] : literalsOf(code))
            if (symbol) symbols << name;
        return symbols.join(QLatin1Char(' ')).toStdString();
    };
    struct Case {
        QString oneLine, wrapped;
        QStringList symbols;
    };
    const QList<Case> cases{
        {R"(DialSlice s = slice("Crop", "crop", K::crop, {option("JPG", K::jpg, "photo")}, QStringLiteral("name"));)",
         "DialSlice s = slice(\"Crop\",\n    \"crop\", K::crop,\n    {option(\"JPG\", K::jpg,\n        \"photo\")},\n  "
         "  QStringLiteral(\"name\"));",
         {"crop", "photo"}},
        {R"(card.symbol = QStringLiteral("trash"); card.title = QStringLiteral("gone");)",
         "card.symbol =\n    QStringLiteral(\"trash\");\ncard.title\n    = QStringLiteral(\"gone\");",
         {"trash"}},
        {R"(setSymbolLabel(chip, text, hidden ? QStringLiteral("eye.slash") : QStringLiteral("eye")); setObjectName("cell");)",
         "setSymbolLabel(chip, text,\n               hidden ? QStringLiteral(\"eye.slash\")\n                      : "
         "QStringLiteral(\"eye\"));\nsetObjectName(\n    \"cell\");",
         {"eye.slash", "eye"}},
        {R"(const char* shotSymbols[] = {"macwindow", "display"}; /* "star" */ f("plain"); // "sun"
)",
         "const char* shotSymbols[] = {\n    \"macwindow\",\n    \"display\"};\nf(\"plain\"); /* \"star\" */",
         {"macwindow", "display"}},
        {R"(void f() { if (a) { g(); } x.symbol = "bolt"; } void h() { k("tag"); })",
         "void f()\n{\n    if (a) {\n        g();\n    }\n    x.symbol = \"bolt\";\n}\nvoid h() { k(\"tag\"); }",
         {"bolt"}},
    };
    for (const Case& c : cases) {
        const QString dialCode = QStringLiteral("DialSlice;\n");
        const std::string expected = c.symbols.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(symbolsIn(dialCode + c.oneLine), expected) << c.oneLine.toStdString();
        EXPECT_EQ(symbolsIn(dialCode + c.wrapped), expected) << c.wrapped.toStdString();
    }
    // Builder calls name symbols only where dials are built.
    EXPECT_EQ(symbolsIn(R"(x = slice("Crop", "crop");)"), "");
}

TEST(Icons, TheFontHasEveryGlyphOfTheTable)
{
    ASSERT_FALSE(iconFontFile().isEmpty()) << "fonts-material-design-icons-iconfont is not installed";
    const QRawFont font(iconFontFile(), 24);
    ASSERT_TRUE(font.isValid());
    const auto codepoints = packageCodepoints();
    for (const IconEntry& entry : iconTable()) {
        EXPECT_TRUE(font.supportsCharacter(QChar(entry.codepoint))) << entry.symbol;
        if (!codepoints.isEmpty()) {
            const auto known = codepoints.constFind(QString::fromLatin1(entry.material));
            ASSERT_NE(known, codepoints.constEnd()) << entry.material << " is not a Material icon";
            EXPECT_EQ(*known, uint(entry.codepoint)) << entry.symbol;
        }
    }
}

TEST(Icons, SymbolsAreDrawnInTheirColourAndUnknownOnesNotAtAll)
{
    const QPixmap trash = symbolPixmap(QStringLiteral("trash"), 32, QColor(255, 0, 0), 1);
    ASSERT_FALSE(trash.isNull());
    const QImage image = trash.toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200) {
                EXPECT_GT(c.red(), 200);
                EXPECT_LT(c.green(), 40);
                ++red;
            }
        }
    // A bin covers a fair part of its square, centred: not an empty or shifted glyph.
    EXPECT_GT(red, 32 * 32 / 8);
    EXPECT_GT(image.pixelColor(16, 16).alpha(), 200);
    EXPECT_TRUE(symbolPixmap(QStringLiteral("no.such.symbol"), 32, Qt::red, 1).isNull());
}
