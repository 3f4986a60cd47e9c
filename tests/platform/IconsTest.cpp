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
    QSet<QString> families{QStringLiteral("star"),  QStringLiteral("sun"),   QStringLiteral("bolt"),
                           QStringLiteral("hand"),  QStringLiteral("globe"), QStringLiteral("gearshape"),
                           QStringLiteral("clock"), QStringLiteral("play"),  QStringLiteral("pause"),
                           QStringLiteral("mic"),   QStringLiteral("video"), QStringLiteral("bell"),
                           QStringLiteral("tag"),   QStringLiteral("heart"), QStringLiteral("magnifyingglass"),
                           QStringLiteral("backward"), QStringLiteral("forward"), QStringLiteral("xmark")};
    for (const IconEntry& entry : iconTable())
        families.insert(QString::fromLatin1(entry.symbol).section(QLatin1Char('.'), 0, 0));
    return families;
}

// The string literals of the sources that name symbols: every dotted literal of a symbol family
// ("arrow.left.arrow.right"; file names such as "doc.pdf" are left out), and every lower-case
// word literal on a line that talks about a symbol (`.symbol = "trash"`, a dial builder's
// `slice(...)` or `option(...)` in a file that builds dials).
QSet<QString> symbolLiteralsInSources()
{
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    static const QRegularExpression dotted(QStringLiteral(R"(^[a-z][a-z0-9]*(\.[a-z0-9]+)+$)"));
    static const QRegularExpression word(QStringLiteral(R"(^[a-z][a-z0-9]*(\.[a-z0-9]+)*$)"));
    static const QRegularExpression builderCall(QStringLiteral(R"(\b(slice|option)\()"));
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
        if (path.endsWith(QStringLiteral("/platform/Icons.cpp")) || path.endsWith(QStringLiteral("/core/TurkishTable.cpp")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        // Builder calls count only where dials are built.
        const bool buildsDials = text.contains(QStringLiteral("DialSlice")) || text.contains(QStringLiteral("DialOption"));
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const bool aboutSymbol = line.contains(QStringLiteral("symbol"), Qt::CaseInsensitive) ||
                                     (buildsDials && builderCall.match(line).hasMatch());
            for (auto match = literal.globalMatch(line); match.hasNext();) {
                const QString name = match.next().captured(1);
                if (!word.match(name).hasMatch() || isFileName(name))
                    continue;
                const bool ofFamily = dotted.match(name).hasMatch() &&
                                      families.contains(name.section(QLatin1Char('.'), 0, 0));
                if (ofFamily || aboutSymbol)
                    found.insert(name);
            }
        }
    }
    return found;
}

// name -> codepoint from the font package's own list, when it is installed.
QHash<QString, uint> packageCodepoints()
{
    QHash<QString, uint> map;
    QFile list(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
    if (!list.open(QIODevice::ReadOnly))
        return map;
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
