/*
 * Drives the clipboard history store through a fixture that supplies a fake clipboard, a settable
 * clock and a folder of its own. A test usually puts something on the fake clipboard and calls
 * checkPasteboard() by hand, then compares the list in memory with the files on disk. Two parts of
 * the work end later: pictures are encoded in the background and the list is saved on a writer
 * thread, so helpers wait for both before the results are read. Tests that simulate a new launch
 * destroy the store and build another over the same folder. The last test runs on a small mounted
 * disk to make saves fail.
 */
#include "clipboard/ClipStore.h"

#include "ClipFixtures.h"
#include "platform/files/FileSystem.h"
#include "support/English.h"
#include "support/SmallDisk.h"
#include "support/TestServers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestrove;
using kestrove::testing::pngOf;
using kestrove::testing::StoreFixture;

namespace {

// Masks off the file type bits, so a folder and a file compare by permissions alone. A path that
// can't be read gives -1, which equals no real mode, so a missing file fails the comparison
// instead of passing by chance.
int modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return int(info.st_mode & 0777);
}

// Reads the list as it is on disk, not as the store has it in memory. A missing file and one that
// doesn't parse both give an empty array, so a size of 0 alone doesn't prove that an empty list
// was written.
QJsonArray storedClips(const StoreFixture& f)
{
    // The list is saved on another thread, so reading at once could find the list before the last
    // change. With no store alive there is nothing to wait for.
    if (f.store) f.store->waitForSaves();
    QFile file(QDir(f.folder()).filePath(QStringLiteral("clips.json")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

// Builds a clip for addClip() or for a list file, bypassing the clipboard, so a test can give it a
// date in the past. The key is made from the UTF-8 bytes of the text; app and kind keep the
// defaults of a new Clip.
Clip textClip(const QString& text, double date, bool starred = false)
{
    Clip clip;
    clip.id = QUuid::createUuid();
    clip.text = text;
    clip.date = date;
    clip.starred = starred;
    clip.key = contentKey(text.toUtf8());
    return clip;
}

// Copies a picture and returns once it is in the history. The store has to exist already, because
// f.store is used without a check. A failed ASSERT here leaves only this helper, not the test that
// called it, so callers still check the number of clips.
void copyPicture(StoreFixture& f, const QByteArray& png)
{
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    f.board.copy(data);
    f.store->checkPasteboard();
    // checkPasteboard() returns before the picture is encoded. qWaitFor() keeps the event loop
    // running meanwhile, for at most 5 seconds, until no picture is pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.store->picturesPending() == 0; }, 5000));
}

} // namespace

class Store : public kestrove::testing::EnglishInterface {
protected:
    // No store exists until a test calls f.make(). That lets a test fill the clipboard or write
    // files first, as if they were there before launch.
    StoreFixture f;
};

TEST_F(Store, KeepsCopiesNewestFirstAndRenewsRepeats)
{
    ClipStore& store = f.make();
    f.board.copyText(QStringLiteral("first"));
    store.checkPasteboard();
    // The clock moves only when a test moves it, so the dates compared below are exact.
    f.now += 10;
    f.board.copyText(QStringLiteral("second"));
    store.checkPasteboard();
    ASSERT_EQ(store.clips().size(), 2);
    EXPECT_EQ(store.clips()[0].text, QStringLiteral("second"));
    EXPECT_EQ(store.clips()[0].app, QStringLiteral("Editor"));

    // The same text again: one clip, on top, with the later date and app; id and star stay.
    store.toggleStar(store.clips()[1].id);
    // Taken before the repeat, while "first" is still the second row. Afterwards the same id has
    // to be found in row 0, which shows that the clip was moved and renewed, not replaced by a new
    // one.
    const QUuid id = store.clips()[1].id;
    f.now += 10;
    // The app name is asked for at the time of the copy, so changing this function between two
    // copies is enough to act as if the user had switched apps.
    store.frontApp = [] { return std::optional<QString>(QStringLiteral("Terminal")); };
    f.board.copyText(QStringLiteral("first"));
    store.checkPasteboard();
    ASSERT_EQ(store.clips().size(), 2);
    EXPECT_EQ(store.clips()[0].id, id);
    EXPECT_TRUE(store.clips()[0].starred);
    EXPECT_EQ(store.clips()[0].date, f.now);
    EXPECT_EQ(store.clips()[0].app, QStringLiteral("Terminal"));

    // Only a moved change count is looked at.
    store.checkPasteboard();
    EXPECT_EQ(store.clips().size(), 2);
    EXPECT_EQ(storedClips(f).size(), 2);
}

TEST_F(Store, WhatIsOnTheClipboardAtLaunchOrWhileOffIsNeverKept)
{
    f.board.copyText(QStringLiteral("before launch"));
    // The text was on the clipboard before the store was built. The store has to take that state
    // as already seen, or the first check would add it.
    ClipStore& store = f.make();
    store.checkPasteboard();
    EXPECT_TRUE(store.clips().isEmpty());

    store.setOn(false);
    EXPECT_FALSE(f.defaults.value(QStringLiteral("clipboardOn")).toBool());
    f.board.copyText(QStringLiteral("while off"));
    store.checkPasteboard();
    // Turning the history on again must also count what is on the clipboard as seen. Otherwise the
    // check that follows would pick up the text copied while it was off.
    store.setOn(true);
    EXPECT_TRUE(f.defaults.value(QStringLiteral("clipboardOn")).toBool());
    store.checkPasteboard();
    EXPECT_TRUE(store.clips().isEmpty());
    // Nothing was written while nothing was kept.
    EXPECT_FALSE(QFileInfo::exists(f.folder()));
}

TEST_F(Store, SecretCopiesLeaveNothingOnDisk)
{
    ClipStore& store = f.make();
    // Each of the two marker types is tried on its own, next to ordinary text. The text alone
    // would be kept, so an empty history shows that the marker rules out the whole copy.
    for (const char* type : {"x-kde-passwordManagerHint", "org.nspasteboard.ConcealedType"}) {
        auto* data = new QMimeData;
        data->setText(QStringLiteral("hunter2"));
        data->setData(QString::fromLatin1(type), "secret");
        f.board.copy(data);
        store.checkPasteboard();
    }
    EXPECT_TRUE(store.clips().isEmpty());
    // The folder itself is made only when there is something to keep, so its absence shows that
    // not even an empty list was written.
    EXPECT_FALSE(QFileInfo::exists(f.folder()));
}

TEST_F(Store, FilesArePrivateFromTheStart)
{
    ClipStore& store = f.make();
    f.board.copyText(QStringLiteral("hello"));
    store.checkPasteboard();
    copyPicture(f, pngOf({30, 20}, Qt::red));
    // The picture was copied last and is row 0; its path is asked for below. A text clip there
    // would have no picture file to look at.
    ASSERT_EQ(store.clips().size(), 2);
    store.waitForSaves(); // the list is written on the store's writer thread
    EXPECT_EQ(modeOf(f.folder()), 0700);
    EXPECT_EQ(modeOf(QDir(f.folder()).filePath(QStringLiteral("clips.json"))), 0600);
    EXPECT_EQ(modeOf(store.picturePath(store.clips()[0])), 0600);
}

TEST_F(Store, PictureCopiesJoinWhenEncoded)
{
    ClipStore& store = f.make();
    const QByteArray png = pngOf({30, 20}, Qt::red);
    copyPicture(f, png);
    ASSERT_EQ(store.clips().size(), 1);
    const Clip clip = store.clips()[0];
    EXPECT_EQ(clip.kind, Clip::Kind::image);
    QFile picture(store.picturePath(clip));
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    // The file holds the copied PNG byte for byte here, so a later copy back can hand out the same
    // bytes.
    EXPECT_EQ(picture.readAll(), png);
    // The same picture again is the same clip; no second file.
    copyPicture(f, png);
    EXPECT_EQ(store.clips().size(), 1);
    EXPECT_EQ(f.pictures().size(), 1);
}

// Covers both limits, on number and on age, and that starred clips are exempt from both.
TEST_F(Store, KeepsTwoHundredUnstarredForSevenDays)
{
    ClipStore& store = f.make();
    store.addClip(textClip(QStringLiteral("starred old"), f.now - 30 * 86400, true), std::nullopt);
    // The 200 clips are one second apart, from now - 200 for "0" to now - 1 for "199". With the
    // starred one that makes 201, and nothing is dropped yet because the starred clip doesn't
    // count towards the 200.
    for (int i = 0; i < 200; ++i) store.addClip(textClip(QString::number(i), f.now - 200 + i), std::nullopt);
    ASSERT_EQ(store.clips().size(), 201);
    // This is unstarred clip number 201, so the oldest unstarred one, "0", has to go. The total
    // stays at 201: 200 unstarred and the starred one, which is older than them all but stays last
    // in the list.
    store.addClip(textClip(QStringLiteral("new"), f.now), std::nullopt);
    EXPECT_EQ(store.clips().size(), 201);
    EXPECT_EQ(store.clips().first().text, QStringLiteral("new"));
    EXPECT_EQ(store.clips().last().text, QStringLiteral("starred old"));
    EXPECT_EQ(store.clips()[store.clips().size() - 2].text, QStringLiteral("1")); // "0" went

    // Exactly 7 days old stays; a second more goes, picture and all.
    store.clearAllButStarred();
    store.addClip(textClip(QStringLiteral("week"), f.now - ClipStore::keepSeconds), std::nullopt);
    copyPicture(f, pngOf({5, 5}, Qt::green));
    // A copy of the clip, because its file path is still needed after the clip has left the list.
    const Clip picture = store.clips()[0];
    // At this moment "week" is exactly keepSeconds old and the picture is new, so the starred
    // clip, "week" and the picture remain. One second later "week" is past the limit and two are
    // left.
    store.prune(f.now);
    EXPECT_EQ(store.clips().size(), 3);
    f.now += 1;
    store.prune(f.now);
    EXPECT_EQ(store.clips().size(), 2);
    // The picture is now keepSeconds + 1 old. Pruning has to delete its file as well as its list
    // entry; the starred clip stays however old it is.
    f.now += ClipStore::keepSeconds;
    store.prune(f.now);
    ASSERT_EQ(store.clips().size(), 1);
    EXPECT_TRUE(store.clips()[0].starred);
    EXPECT_FALSE(QFile::exists(store.picturePath(picture)));
    // Unstarred, the old one goes at the next prune.
    store.toggleStar(store.clips()[0].id);
    store.prune(f.now);
    EXPECT_TRUE(store.clips().isEmpty());
    EXPECT_EQ(storedClips(f).size(), 0);
}

TEST_F(Store, StarDeleteAndClearAllButStarred)
{
    ClipStore& store = f.make();
    copyPicture(f, pngOf({5, 5}, Qt::red));
    copyPicture(f, pngOf({5, 5}, Qt::blue));
    f.board.copyText(QStringLiteral("words"));
    store.checkPasteboard();
    ASSERT_EQ(store.clips().size(), 3);
    // Newest first: the words were copied last and red first. These are copies, not references,
    // since deleting and clearing below change the list they came from.
    const Clip words = store.clips()[0], blue = store.clips()[1], red = store.clips()[2];
    store.toggleStar(red.id);
    store.toggleStar(QUuid::createUuid()); // no such clip: nothing happens
    // The saved array has the same order as the list in memory, so index 2 is red on disk too. The
    // toggle with an unknown id before this must not have disturbed it.
    EXPECT_TRUE(storedClips(f)[2].toObject().value("starred").toBool());

    store.deleteClip(blue);
    EXPECT_FALSE(QFile::exists(store.picturePath(blue)));
    EXPECT_EQ(store.clips().size(), 2);
    store.clearAllButStarred();
    ASSERT_EQ(store.clips().size(), 1);
    EXPECT_EQ(store.clips()[0].id, red.id);
    // Clearing deletes the files of the clips it removes, so a starred picture needs its file
    // checked as well as its entry.
    EXPECT_TRUE(QFile::exists(store.picturePath(red)));
    EXPECT_EQ(storedClips(f).size(), 1);
}

// Goes through text, files and a picture in turn, as each is put back on the clipboard in a
// different form.
TEST_F(Store, CopyBackWritesTheContentAndIsNotSeenAsANewCopy)
{
    ClipStore& store = f.make();
    // The spaces and the line break around the word matter: copying back has to return the text as
    // it was copied, not a trimmed form.
    f.board.copyText(QStringLiteral(" spaced \n"));
    store.checkPasteboard();
    auto* files = new QMimeData;
    files->setUrls(
        {QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/c.txt"))});
    f.board.copy(files);
    store.checkPasteboard();
    copyPicture(f, pngOf({6, 6}, Qt::yellow));
    ASSERT_EQ(store.clips().size(), 3);
    const Clip picture = store.clips()[0], paths = store.clips()[1], text = store.clips()[2];

    f.now += 60;
    // copyBack() returns a message for the user when it fails, so an empty result means that it
    // worked.
    EXPECT_FALSE(store.copyBack(text));
    EXPECT_EQ(f.board.content()->text(), QStringLiteral(" spaced \n"));
    // A clip copied back moves to the top and takes the current time, just as if it had been
    // copied again.
    EXPECT_EQ(store.clips()[0].id, text.id);
    EXPECT_EQ(store.clips()[0].date, f.now);
    // The store's own write changes the clipboard too. This check must not turn it into another
    // clip, so the count stays at 3.
    store.checkPasteboard();
    EXPECT_EQ(store.clips().size(), 3);

    EXPECT_FALSE(store.copyBack(paths));
    EXPECT_EQ(f.board.content()->urls(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")),
                                                      QUrl::fromLocalFile(QStringLiteral("/tmp/c.txt"))}));
    // File managers that use this type expect the word "copy" on the first line and then the
    // addresses, percent-encoded: the space in "a b.txt" becomes %20. The plain URL list above is
    // offered at the same time for other apps.
    EXPECT_TRUE(f.board.content()
                    ->data(QStringLiteral("x-special/gnome-copied-files"))
                    .startsWith("copy\nfile:///tmp/a%20b.txt"));

    EXPECT_FALSE(store.copyBack(picture));
    QFile file(store.picturePath(picture));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.board.content()->data(QStringLiteral("image/png")), file.readAll());
    store.checkPasteboard();
    EXPECT_EQ(store.clips().size(), 3);
    EXPECT_EQ(store.clips()[0].id, picture.id);
}

// A picture that is gone can't be copied: the clipboard keeps what it had, the clip goes, and
// the user is told.
TEST_F(Store, CopyBackOfAPictureThatIsGone)
{
    ClipStore& store = f.make();
    copyPicture(f, pngOf({6, 6}, Qt::yellow));
    f.board.copyText(QStringLiteral("on the clipboard"));
    store.checkPasteboard();
    // The text was copied after the picture, so the picture is row 1.
    const Clip picture = store.clips()[1];
    ASSERT_TRUE(QFile::remove(store.picturePath(picture)));
    // Counts the store's writes to the clipboard. An unchanged number shows that the clipboard was
    // not touched at all, which the text comparison alone couldn't tell from a rewrite of the same
    // text.
    const int writes = f.board.ownWrites;
    EXPECT_EQ(store.copyBack(picture), QStringLiteral("This clip can't be copied any more"));
    EXPECT_EQ(f.board.ownWrites, writes);
    EXPECT_EQ(f.board.content()->text(), QStringLiteral("on the clipboard"));
    ASSERT_EQ(store.clips().size(), 1);
    EXPECT_EQ(store.clips()[0].text, QStringLiteral("on the clipboard"));
}

// Loading judges each element by itself. It also removes picture files that no element names, but
// only when the list could be read as a list.
TEST_F(Store, ADamagedElementIsSkippedAloneAndOrphanPicturesGo)
{
    ASSERT_TRUE(QDir().mkpath(f.folder()));
    Clip kept = textClip(QStringLiteral("kept"), f.now - 10);
    Clip picture;
    picture.id = QUuid::createUuid();
    picture.kind = Clip::Kind::image;
    picture.date = f.now - 5;
    picture.key = QStringLiteral("k");
    // Two good clips surround an object whose id is no UUID and a bare number. Putting the bad
    // ones in the middle shows that loading goes on after them.
    QJsonArray array{picture.toJson(), QJsonObject{{"id", "nonsense"}}, 17, kept.toJson()};
    QFile json(QDir(f.folder()).filePath(QStringLiteral("clips.json")));
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(QJsonDocument(array).toJson());
    json.close();
    // Two picture files: the first belongs to the clip above, the second has a well-formed name
    // that no clip in the list uses. Only the second may be deleted at launch.
    for (const QString& name :
         {picture.pictureName(), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".png"}) {
        QFile file(QDir(f.folder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngOf({2, 2}, Qt::red));
    }
    ClipStore& store = f.make();
    ASSERT_EQ(store.clips().size(), 2);
    EXPECT_EQ(store.clips()[0].id, picture.id);
    EXPECT_EQ(store.clips()[1], kept);
    EXPECT_EQ(f.pictures(), QStringList{picture.pictureName()});
    // The store has to be gone before the list file is replaced by hand, so that no save of its
    // own can land on top of the test's bytes.
    f.store.reset();

    // A file that isn't a list at all loads as an empty history and leaves the pictures be.
    ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // JSON that stops in the middle of an object. No element can be read, so nothing is known
    // about which pictures are in use, and deleting on that basis would lose them.
    json.write("[{\"id\": ");
    json.close();
    EXPECT_TRUE(f.make().clips().isEmpty());
    EXPECT_EQ(f.pictures(), QStringList{picture.pictureName()});
}

// The arguments of visibleClips() are the search text, a kind or none, and whether only starred
// clips count. They narrow the result together.
TEST_F(Store, FiltersByKindStarAndText)
{
    ClipStore& store = f.make();
    for (const char* text : {"Çay saati", "#FF6B52", "https://example.org/page", "plain words"}) {
        f.board.copyText(QString::fromUtf8(text));
        store.checkPasteboard();
    }
    // Rows run from the newest: plain words, link, colour, "Çay saati". Index 2 is therefore the
    // colour.
    store.toggleStar(store.clips()[2].id); // the colour
    const auto texts = [](const QList<Clip>& clips) {
        QStringList list;
        for (const Clip& c : clips) list << c.text;
        return list;
    };
    EXPECT_EQ(texts(store.visibleClips({}, std::nullopt, false)).size(), 4);
    // Colours and links have kinds of their own, so asking for text leaves them out even though
    // they were copied as text.
    EXPECT_EQ(texts(store.visibleClips({}, Clip::Kind::text, false)), (QStringList{"plain words", "Çay saati"}));
    EXPECT_EQ(texts(store.visibleClips({}, std::nullopt, true)), QStringList{"#FF6B52"});
    // The search ignores case and accents: "CAY" finds "Çay". The app name is searched too, so
    // "editor" finds all four clips, none of which has that word in its text.
    EXPECT_EQ(texts(store.visibleClips(QStringLiteral("CAY"), std::nullopt, false)), QStringList{"Çay saati"});
    EXPECT_EQ(texts(store.visibleClips(QStringLiteral("editor"), std::nullopt, false)).size(), 4);
    // A space is searched for as typed. If it were trimmed to an empty search the link would be
    // shown, but there is no space in its address, so nothing matches.
    EXPECT_TRUE(store.visibleClips(QStringLiteral(" "), Clip::Kind::link, false).isEmpty());
    EXPECT_EQ(texts(store.visibleClips(QStringLiteral("ff6b"), std::nullopt, false)), QStringList{"#FF6B52"});
}

namespace {

// Puts exact bytes in place, replacing what was there. The file is closed when the function
// returns, so a store built afterwards reads the full content.
void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray readRaw(const QString& path)
{
    QFile file(path);
    // A marker stands for a file that can't be opened, since an empty result would look the same
    // as an existing empty file. The "empty" case further down depends on that difference.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Makes only the list entry; the test writes the picture file itself under pictureName(). The key
// comes from the random id, so two of these clips don't count as the same content.
Clip pictureClip(double date, bool starred)
{
    Clip clip;
    clip.id = QUuid::createUuid();
    clip.kind = Clip::Kind::image;
    clip.date = date;
    clip.starred = starred;
    clip.key = contentKey(clip.id.toByteArray());
    return clip;
}

} // namespace

// A list that is gone or can't be read says nothing of which pictures are still used: none
// goes at this launch or at the next one, after a new list was written, and what was there is
// kept aside, never written over.
TEST(StoreLoad, ALostOrDamagedListNeverCostsAPicture)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> list; // none: no file; "<folder>": a folder in its place
    };
    // The last case gives its length because the bytes include a zero, at which a plain C string
    // would end. Its 11 bytes are the 8 of a PNG signature and 3 more.
    const Case cases[] = {{"missing", std::nullopt},
                          {"a folder", QByteArray("<folder>")},
                          {"empty", QByteArray()},
                          {"cut short", QByteArray("[{\"id\": \"")},
                          {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\xff\xfe", 11)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so files set aside in one case can't satisfy the checks of
        // the next.
        StoreFixture f;
        ASSERT_TRUE(QDir().mkpath(f.folder()));
        const Clip starred = pictureClip(f.now - 30 * 86400, true);
        const QString picture = QDir(f.folder()).filePath(starred.pictureName());
        writeRaw(picture, pngOf({2, 2}, Qt::red));
        const QString list = QDir(f.folder()).filePath(QStringLiteral("clips.json"));
        // An optional without a value equals no byte array, so the "missing" case passes both
        // conditions and writes nothing. The folder gets another one inside it, so that the check
        // below can tell the same folder, moved whole, from a newly made one.
        if (c.list == QByteArray("<folder>"))
            ASSERT_TRUE(QDir().mkpath(list + QStringLiteral("/inside")));
        else if (c.list)
            writeRaw(list, *c.list);

        ClipStore& store = f.make();
        EXPECT_TRUE(store.clips().isEmpty());
        EXPECT_TRUE(QFile::exists(picture));
        // This copy forces a save at the place of the damaged list. The old content has to be
        // moved out of the way first, even when it is a folder, which can't simply be written
        // over.
        f.board.copyText(QStringLiteral("new"));
        store.checkPasteboard();
        ASSERT_EQ(storedClips(f).size(), 1);
        EXPECT_FALSE(store.cantSave());
        const QString aside = QDir(f.folder()).filePath(QStringLiteral("clips.json.damaged"));
        if (c.list == QByteArray("<folder>"))
            EXPECT_TRUE(QFileInfo(aside + QStringLiteral("/inside")).isDir());
        else if (c.list)
            EXPECT_EQ(readRaw(aside), *c.list);
        else
            EXPECT_FALSE(QFileInfo::exists(aside));

        // Second launch. The list now reads well and doesn't name the picture, which on an
        // ordinary launch would make it an orphan. It must stay, because this list was started
        // after the old one was lost.
        f.store.reset();
        EXPECT_EQ(f.make().clips().size(), 1);
        EXPECT_TRUE(QFile::exists(picture)) << "a list written after the loss can't say the picture is unused";
    }
}

// An element this version can't read is kept as it is across saves, and so is its picture.
TEST(StoreLoad, AnUnreadableElementKeepsItsPicture)
{
    StoreFixture f;
    ASSERT_TRUE(QDir().mkpath(f.folder()));
    const Clip starred = pictureClip(f.now - 60, true);
    QJsonObject damaged = starred.toJson();
    // A date that is a string makes the element unreadable as a clip, while its id, kind and star
    // are still there to be read.
    damaged.insert(QStringLiteral("date"), QStringLiteral("yesterday"));
    const Clip kept = textClip(QStringLiteral("kept"), f.now - 10);
    writeRaw(QDir(f.folder()).filePath(QStringLiteral("clips.json")),
             QJsonDocument(QJsonArray{damaged, kept.toJson()}).toJson(QJsonDocument::Compact));
    const QString picture = QDir(f.folder()).filePath(starred.pictureName());
    writeRaw(picture, pngOf({2, 2}, Qt::red));

    // The first launch shows only "kept"; the second also shows the copy made in the first, hence
    // launch + 1. The damaged element never counts as a visible clip, but each save has to write
    // it back unchanged.
    for (int launch = 0; launch < 2; ++launch) {
        ClipStore& store = f.make();
        ASSERT_EQ(store.clips().size(), launch + 1);
        f.board.copyText(QStringLiteral("copy %1").arg(launch));
        store.checkPasteboard();
        EXPECT_TRUE(storedClips(f).contains(damaged));
        EXPECT_TRUE(QFile::exists(picture));
        f.store.reset();
    }
    // It says it is starred: clearing keeps it.
    f.make().clearAllButStarred();
    EXPECT_EQ(storedClips(f), QJsonArray{damaged});
    EXPECT_TRUE(QFile::exists(picture));
}

// A long text is written once, to a file of its own; a later copy rewrites only the short
// list. The old form, with the text inside the list, still loads and moves out at the next save.
TEST(StoreLoad, LongTextsLiveInFilesOfTheirOwn)
{
    StoreFixture f;
    ClipStore& store = f.make();
    // textFileFrom letters and four characters more, so the text is long enough for a file of its
    // own. The letter takes two bytes in UTF-8, which makes a mix-up of characters and bytes show
    // when the file is compared.
    const QString longText = QString(ClipStore::textFileFrom, u'ş') + QStringLiteral(" end");
    f.board.copyText(longText);
    store.checkPasteboard();
    const Clip clip = store.clips()[0];
    store.waitForSaves();
    EXPECT_EQ(readRaw(store.textPath(clip)), longText.toUtf8());
    EXPECT_EQ(modeOf(store.textPath(clip)), 0600);
    // Remembers which file this is, not just its content. Writing the same text again would leave
    // equal bytes, and only the identity can show that it happened.
    const std::optional<platform::FileIdentity> written = platform::identityOf(store.textPath(clip));
    ASSERT_TRUE(written);

    f.board.copyText(QStringLiteral("short"));
    store.checkPasteboard();
    EXPECT_LT(readRaw(QDir(f.folder()).filePath(QStringLiteral("clips.json"))).size(), 1000);
    EXPECT_TRUE(platform::stillSame(store.textPath(clip), *written)) << "the long text is not written again";
    f.store.reset();
    // The list no longer holds the long text, so equality with the whole clip shows that loading
    // puts the text back from its file.
    EXPECT_EQ(f.make().clips()[1], clip);

    // The old form: the long text inside the list.
    QJsonArray old{textClip(longText + QStringLiteral("!"), f.now - 5).toJson()};
    f.store.reset();
    writeRaw(QDir(f.folder()).filePath(QStringLiteral("clips.json")), QJsonDocument(old).toJson());
    ClipStore& again = f.make();
    ASSERT_EQ(again.clips().size(), 1);
    const Clip inline_ = again.clips()[0];
    EXPECT_EQ(inline_.text, longText + QStringLiteral("!"));
    EXPECT_FALSE(QFileInfo::exists(again.textPath(clip))) << "no list names it any more";
    // Loading alone leaves the text inside the list; any change that saves will move it out. The
    // star is the smallest such change.
    again.toggleStar(inline_.id);
    // toString() gives an empty string for a missing value as well as for an empty one, so this
    // asks only that the long text is no longer in the list.
    EXPECT_EQ(storedClips(f)[0].toObject().value(QStringLiteral("text")).toString(), QString());
    EXPECT_EQ(readRaw(again.textPath(inline_)), (longText + QStringLiteral("!")).toUtf8());
    // The text file belongs to the clip and goes with it. The wait is needed because the file may
    // be removed only along with the save.
    again.deleteClip(inline_);
    again.waitForSaves();
    EXPECT_FALSE(QFileInfo::exists(again.textPath(inline_)));
}

// On a full or read-only disk the store says that it can't save, keeps the history in memory,
// and saves it all once there is room again.
TEST(StoreOnDisk, AFullOrReadOnlyDiskIsSaidAndNothingIsLostOnceThereIsRoom)
{
    // 256 KiB of room: two texts of 100 KiB fit and a third doesn't.
    kestrove::test::SmallDisk disk(256 * 1024);
    REQUIRE_RUNNING(disk);
    kestrove::testing::MemoryBoard board;
    platform::MemoryDefaults defaults;
    defaults.setValue(QStringLiteral("clipboardOn"), true);
    const QString folder = disk.filePath(QStringLiteral("Clipboard"));
    // Declared after the disk, the board and the defaults, so it is destroyed before them and
    // never outlives what it works with.
    auto store = std::make_unique<ClipStore>(folder, board, defaults);
    QSignalSpy said(store.get(), &ClipStore::cantSaveChanged);
    // Takes the store pointer by reference, so it goes on working after the pointer is given a new
    // store further down. It waits for the save each time, so cantSave() reflects this copy.
    const auto copy = [&](const QString& text) {
        board.copyText(text);
        store->checkPasteboard();
        store->waitForSaves();
    };
    for (int i = 0; i < 3; ++i) copy(QString(100 * 1024, QChar(u'a' + i)));
    EXPECT_TRUE(store->cantSave());
    // The signal tells of a change of state, so it comes once even if saves go on failing.
    EXPECT_EQ(said.size(), 1);
    // The text that didn't fit is still in the history, in memory only.
    ASSERT_EQ(store->clips().size(), 3);

    // Room again: the one that could not be written is written now.
    store->deleteClip(store->clips()[2]);
    copy(QStringLiteral("short"));
    EXPECT_FALSE(store->cantSave());
    // A new store knows only what is on disk. Finding "short", "c" and "b" there shows that the
    // failed text was written along with the later save and not just kept in memory.
    store.reset();
    store = std::make_unique<ClipStore>(folder, board, defaults);
    ASSERT_EQ(store->clips().size(), 3);
    EXPECT_EQ(store->clips()[1].text, QString(100 * 1024, u'c'));

    // Read-only: a picture can't be kept at all, a text lives in memory; both are said.
    const QByteArray where = QFile::encodeName(disk.path());
    // Remounting changes the flags of the disk while its files stay. The other two flags are
    // repeated because a remount applies the flags it is given and drops those left out.
    ASSERT_EQ(::mount("tmpfs", where.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr), 0);
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), pngOf({4, 4}, Qt::blue));
    board.copy(data);
    store->checkPasteboard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->picturesPending() == 0; }, 5000));
    EXPECT_TRUE(store->cantSave());
    // The picture lives in a file, which can't be made now, so no clip is added and the count
    // stays at 3. The text after it needs no file to be shown, so it makes 4.
    EXPECT_EQ(store->clips().size(), 3);
    copy(QStringLiteral("in memory"));
    EXPECT_EQ(store->clips().size(), 4);
    EXPECT_TRUE(store->cantSave());
    ::mount("tmpfs", where.constData(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV, nullptr);
}
