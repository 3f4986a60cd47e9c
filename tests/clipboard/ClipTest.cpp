/*
 * Checks a clip on its own, without a store: the one-line text shown for each kind, the JSON form
 * it is saved in, and the way dates are counted. The JSON tests turn a clip into an object and
 * back, then spoil the object in several ways to see it refused.
 */
#include "clipboard/Clip.h"

#include "support/English.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kestrove;

// Fixes the interface language, since words such as "Picture" and "files" are translated.
class ClipText : public kestrove::testing::EnglishInterface {};

TEST_F(ClipText, DisplayTextByKind)
{
    struct Case {
        Clip::Kind kind;
        const char* text;
        const char* shown;
    };
    // Line breaks and outer spaces collapse, so a clip fits on one row. File clips hold one path
    // per line and empty lines don't count: "/a/x.png\n\n/b/y.pdf\n" has two paths, hence "2
    // files". A single file shows only its name.
    const Case cases[] = {
        {Clip::Kind::text, "  two\nlines \n", "two lines"},
        {Clip::Kind::colour, " #FF6B52\n", "#FF6B52"},
        {Clip::Kind::image, "", "Picture"},
        {Clip::Kind::files, "/a/b/one.png", "one.png"},
        {Clip::Kind::files, "/a/x.png\n\n/b/y.pdf\n", "2 files: x.png, y.pdf"},
        {Clip::Kind::files, "/a.png\n/b.png\n/c.pdf", "3 files: a.png, b.png, c.pdf"},
    };
    for (const Case& c : cases) {
        Clip clip;
        clip.kind = c.kind;
        clip.text = QString::fromUtf8(c.text);
        EXPECT_EQ(clip.displayText(), QString::fromUtf8(c.shown)) << c.text;
    }
}

TEST(ClipStored, RoundTripsAndRefusesPartialElements)
{
    Clip clip;
    clip.id = QUuid::createUuid();
    clip.kind = Clip::Kind::link;
    clip.text = QStringLiteral("https://example.org");
    clip.app = QStringLiteral("Browser");
    // A quarter is exact in binary, so the date can be compared for equality after the trip
    // through JSON.
    clip.date = 789.25;
    clip.starred = true;
    clip.key = contentKey(clip.text.toUtf8());
    const QJsonObject json = clip.toJson();
    EXPECT_EQ(json.value("id").toString(), clip.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(json.value("kind").toString(), QStringLiteral("link"));
    EXPECT_EQ(Clip::fromJson(json), clip);

    Clip anonymous = clip;
    anonymous.app.reset();
    // An unknown app is left out, not saved as an empty name, and so comes back as unset.
    EXPECT_FALSE(anonymous.toJson().contains("app"));
    EXPECT_EQ(Clip::fromJson(anonymous.toJson()), anonymous);

    // The app is the one field missing here, as it is optional.
    for (const char* key : {"id", "kind", "text", "date", "starred", "key"}) {
        QJsonObject partial = json;
        partial.remove(QString::fromLatin1(key));
        EXPECT_FALSE(Clip::fromJson(partial)) << key;
    }
    QJsonObject badKind = json;
    badKind["kind"] = "sound";
    EXPECT_FALSE(Clip::fromJson(badKind));
    QJsonObject badId = json;
    // The id must be a UUID, so text that reads as a path is refused.
    badId["id"] = "../../etc/passwd";
    EXPECT_FALSE(Clip::fromJson(badId));
    EXPECT_FALSE(Clip::fromJson(QJsonValue(3)));
}

TEST(ClipStored, DatesCountFromTheStartOf2001)
{
    EXPECT_EQ(referenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC)), 60);
    // One day and half a second: the fraction survives as 500 milliseconds.
    EXPECT_EQ(fromReferenceSeconds(86400.5), QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), Qt::UTC));
}
