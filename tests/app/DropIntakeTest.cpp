/*
 * Checks how the mime data of a drop turns into local file paths, raw picture bytes or promised
 * files, and how that content is classed, counted and given plain file names. Two tests drive
 * receiveXds with callbacks that play the drag source: setDestination takes a file URI, fetch
 * answers by format name, and a final callback gets a path or an error. The last test goes through
 * readDropContent instead, with a source window on a test X server whose property carries first
 * the proposed name and then the destination URI.
 */
#include "app/DropIntake.h"

#include "core/Texts.h"

#include "support/TestServers.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstring>

using namespace kestrove;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The receive function is null, so these promises suit only checks that read the types, such as
// kind and count.
FilePromise promiseOf(QStringList types)
{
    return FilePromise{std::move(types), nullptr};
}

// What one direct-save exchange ended with.
struct Received {
    QString path;
    std::optional<QString> error;
    // Each result callback stores the previous count plus one, so a final 1 means exactly one
    // answer, neither lost nor repeated.
    int answers = 0;
};

// Drag data that counts how often each format is fetched from the source.
class CountingMime final : public QMimeData {
public:
    mutable QMap<QString, int> fetched;

protected:
    // QMimeData's readers such as data() and urls() come through here, while asking for the list
    // of formats doesn't. A count of 0 therefore means the bytes were left alone.
    QVariant retrieveData(const QString& format, QMetaType type) const override
    {
        fetched[format] += 1;
        return QMimeData::retrieveData(format, type);
    }
};

} // namespace

TEST(DropIntake, ReadsLocalFilesThenPictureData)
{
    // The TIFF bytes hold a NUL after the third character, so the length 9 is passed; without it
    // the array would end there.
    const QByteArray png("\x89PNG fake"), tiff("II*\0 fake", 9);
    {
        QMimeData mime;
        // The web link is left out and the two files keep their order. The PNG data is ignored
        // because local files were found.
        mime.setUrls({QUrl::fromLocalFile("/home/u/a.png"), QUrl("https://example.org/b.png"),
                      QUrl::fromLocalFile("/home/u/c d.pdf")});
        mime.setData("image/png", png);
        const auto content = readDropContent(mime);
        ASSERT_TRUE(content && content->files());
        EXPECT_EQ(*content->files(), (QStringList{"/home/u/a.png", "/home/u/c d.pdf"}));
    }
    {
        // A web link is no file; the picture that came with it is used.
        QMimeData mime;
        mime.setUrls({QUrl("https://example.org/b.png")});
        mime.setData("image/tiff", tiff);
        mime.setData("image/png", png);
        const auto content = readDropContent(mime);
        ASSERT_TRUE(content && content->image());
        EXPECT_EQ(*content->image(), (RawImage{png, "png"}));
    }
    {
        QMimeData mime;
        mime.setData("image/tiff", tiff);
        const auto content = readDropContent(mime);
        ASSERT_TRUE(content && content->image());
        EXPECT_EQ(*content->image(), (RawImage{tiff, "tiff"}));
    }
    {
        // While the drag runs only the kind matters: a big picture is not fetched for it.
        CountingMime mime;
        mime.setData("image/png", png);
        const auto content = peekDropContent(mime);
        ASSERT_TRUE(content && content->image());
        EXPECT_EQ(content->image()->ext, "png");
        // value() gives 0 for a key that isn't in the map, so this holds only if the picture was
        // not read. The extension must then come from the format name.
        EXPECT_EQ(mime.fetched.value("image/png"), 0);
        EXPECT_EQ(fileKinds(*content), FileKind::image);
        EXPECT_EQ(readDropContent(mime)->image()->data, png);
    }
    {
        QMimeData mime;
        mime.setText("just words");
        mime.setUrls({QUrl("https://example.org/")});
        EXPECT_FALSE(readDropContent(mime));
    }
}

TEST(DropIntake, KindAndCountOfADrop)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.png"), b = dir.filePath("b.jpg"), c = dir.filePath("c.pdf");
    struct Case {
        const char* name;
        DropContent content;
        FileKind kind;
        int count;
    };
    const std::optional<RawImage> picture = RawImage{"x", "png"};
    // Each listed type counts as one item, repeats included, and so does a promise without types:
    // three videos plus an empty promise make 4. Mixed kinds give other, as JPEG with PDF does.
    // Unknown types leave the kind to the fallback picture; without one it is other.
    const Case cases[] = {
        {"pictures", DropContent{QStringList{a, b}}, FileKind::image, 2},
        {"picture and PDF", DropContent{QStringList{a, c}}, FileKind::other, 2},
        {"picture data", DropContent{RawImage{"x", "tiff"}}, FileKind::image, 1},
        {"JPEG and PNG promised",
         DropContent{DropContent::Promises{{promiseOf({"image/jpeg"}), promiseOf({"image/png"})}, {}}}, FileKind::image,
         2},
        {"JPEG and PDF promised",
         DropContent{DropContent::Promises{{promiseOf({"image/jpeg", "application/pdf"})}, {}}}, FileKind::other, 2},
        {"unknown types, picture data",
         DropContent{DropContent::Promises{{promiseOf({"no/such-type"}), promiseOf({})}, picture}}, FileKind::image, 2},
        {"unknown types, no picture", DropContent{DropContent::Promises{{promiseOf({"no/such-type"})}, {}}},
         FileKind::other, 1},
        {"three types and none",
         DropContent{DropContent::Promises{{promiseOf({"video/mp4", "video/mp4", "video/webm"}), promiseOf({})}, {}}},
         FileKind::video, 4},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(fileKinds(k.content), k.kind) << k.name;
        EXPECT_EQ(itemCount(k.content), k.count) << k.name;
    }
}

TEST(DropIntake, ProposedNamesAreCutToAPlainNameInTheFolder)
{
    struct Case {
        QString proposed;
        QString safe;
    };
    // Only the part after the last slash or backslash is kept, then the dots and spaces at its
    // start go: the first ".bashrc" case ends as "bashrc". Control characters are dropped, not
    // replaced. An empty result means that nothing usable was left.
    const Case cases[] = {
        {"holiday.jpg", "holiday.jpg"},
        {"../../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\Windows\\evil.exe", "evil.exe"},
        {"..", ""},
        {"...hidden", "hidden"},
        {" . spaced.txt ", "spaced.txt"},
        {"a\nb\tc\x01.txt", "abc.txt"},
        {QString::fromUtf8("photo\u202Egpj.exe"), "photogpj.exe"}, // a direction override hides the real extension
        {QString::fromUtf8("Çiçek özü ğ.png"), QString::fromUtf8("Çiçek özü ğ.png")},
        {QString(QChar(0xD800)) + "x.png", "x.png"}, // half a surrogate pair
        {"", ""},
        {"/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(safeBaseName(c.proposed), c.safe) << c.proposed.toStdString();

    // Long names are shortened to 200 bytes, keeping the extension and whole characters.
    const QString longTurkish = QString(300, QChar(0x011F)) + ".jpeg"; // ğ is two bytes
    // The input is 300 × 2 + 5 = 605 bytes. With 5 kept for the extension, 195 remain, which is
    // room for 97 whole letters, or 199 bytes in all. The lower bound catches a cut that takes too
    // much.
    const QString cut = safeBaseName(longTurkish);
    EXPECT_LE(cut.toUtf8().size(), 200);
    EXPECT_GT(cut.toUtf8().size(), 190);
    EXPECT_TRUE(cut.endsWith(".jpeg"));
    const QString emoji = QString::fromUtf8("\U0001F600").repeated(80); // four bytes each, no extension
    // The input is 320 bytes, and 50 whole characters fill the 200 exactly. Each is a surrogate
    // pair in UTF-16, so a high surrogate at the end would be half a character.
    const QString emojiCut = safeBaseName(emoji);
    EXPECT_LE(emojiCut.toUtf8().size(), 200);
    EXPECT_FALSE(emojiCut.back().isHighSurrogate()) << "a character was split";
}

TEST(DropIntake, DirectSaveExchangeWritesOnlyInsideTheFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    ASSERT_TRUE(writeFile(folder + "/report.pdf", "the user's own"));

    struct Case {
        const char* name;
        QString proposed;
        QByteArray reply;       // the source's answer to the XdndDirectSave0 request
        QByteArray octetStream; // its data when asked for it
        bool destinationSet = true;
        QString expectedName; // empty: an error, and no file left
    };
    // After S the source has written the file itself. After F its bytes are asked for as
    // application/octet-stream and the receiver writes them, so that case fails only when no bytes
    // come. E, an empty reply and a refused destination end in the error too.
    const Case cases[] = {
        {"saved", "../../escape.txt", "S", {}, true, "escape.txt"},
        {"name taken", "report.pdf", "S", {}, true, "report 2.pdf"},
        {"source fails, sends data", "data.bin", "F", "bytes", true, "data.bin"},
        {"source fails, no data", "nodata.bin", "F", {}, true, {}},
        {"source error", "err.txt", "E", {}, true, {}},
        {"no answer", "none.txt", {}, {}, true, {}},
        {"property refused", "refused.txt", "S", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString written;
        XdsExchange exchange;
        exchange.proposedName = c.proposed;
        exchange.setDestination = [&](const QByteArray& uri) {
            // The source writes where the URI says, as a real one does.
            written = QUrl::fromEncoded(uri).toLocalFile();
            if (c.destinationSet && c.reply == "S") writeFile(written, QByteArray("from the source: ") + c.name);
            return c.destinationSet;
        };
        exchange.fetch = [&](const QString& format) {
            return format == "XdndDirectSave0"            ? c.reply
                   : format == "application/octet-stream" ? c.octetStream
                                                          : QByteArray();
        };
        Received got;
        // The result is checked straight after this call, so the callback has to run before
        // receiveXds returns.
        receiveXds(exchange, folder, [&](const QString& path, const std::optional<QString>& error) {
            got = {path, error, got.answers + 1};
        });
        EXPECT_EQ(got.answers, 1);
        if (!c.expectedName.isEmpty()) {
            EXPECT_FALSE(got.error);
            EXPECT_EQ(got.path, folder + "/" + c.expectedName);
            EXPECT_EQ(written, got.path);
        } else {
            EXPECT_TRUE(got.path.isEmpty());
            EXPECT_EQ(got.error, localize("The app didn't hand over the file"));
            if (!written.isEmpty()) {
                EXPECT_FALSE(QFile::exists(written)) << "an empty claimed file was left";
            }
        }
    }
    EXPECT_EQ(readAll(folder + "/report.pdf"), "the user's own");
    EXPECT_EQ(readAll(folder + "/data.bin"), "bytes");
    // The cases share one folder, so the list also shows that the failed ones left nothing behind.
    // A space sorts before a dot, which puts "report 2.pdf" ahead of "report.pdf".
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{"data.bin", "escape.txt", "report 2.pdf", "report.pdf"}));
}

// A source that puts a link where the claimed file was, then answers: nothing is written through
// the link, and the link is not handed on as the dropped file.
TEST(DropIntake, DirectSaveNeverWritesThroughALinkTheSourcePutInPlace)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("inbox");
    QDir().mkpath(folder);
    const QString victim = dir.filePath("victim.txt");
    ASSERT_TRUE(writeFile(victim, "the user's own"));
    // F leads the receiver to write the bytes itself, which could follow the link; S leads it to
    // accept what is at the path, which could hand the link on. Both must end in the error.
    for (const QByteArray& reply : {QByteArray("F"), QByteArray("S")}) {
        SCOPED_TRACE(reply.toStdString());
        XdsExchange exchange;
        exchange.proposedName = "swap.txt";
        QString claimed;
        exchange.setDestination = [&](const QByteArray& uri) {
            claimed = QUrl::fromEncoded(uri).toLocalFile();
            return true;
        };
        exchange.fetch = [&](const QString& format) {
            if (format != "XdndDirectSave0") return QByteArray("overwritten");
            // The claimed file has to go first, since link() fails on an existing name. Its path
            // is already known because the destination is offered before the reply is fetched.
            QFile::remove(claimed);
            QFile::link(victim, claimed);
            return reply;
        };
        Received got;
        receiveXds(exchange, folder, [&](const QString& path, const std::optional<QString>& error) {
            got = {path, error, got.answers + 1};
        });
        EXPECT_EQ(got.answers, 1);
        EXPECT_TRUE(got.path.isEmpty());
        EXPECT_EQ(got.error, localize("The app didn't hand over the file"));
        EXPECT_EQ(readAll(victim), "the user's own");
        EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot));
    }
}

// A drag whose source (another program on the X server) proposes a file name: the drop is read
// as a promise, unless real files come with it, and receiving it tells that source where to write.
TEST(DropIntake, ADirectSaveSourceIsReadAsAPromiseUnderX)
{
    kestrove::testing::XServer server;
    REQUIRE_RUNNING(server);
    const QByteArray previousDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", server.displayName());

    xcb_connection_t* c = xcb_connect(server.displayName().constData(), nullptr);
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r->atom;
        std::free(r);
        return a;
    };
    const xcb_window_t source = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, source, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, 0, 0, 1,
                      1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Under XDND the owner of this selection is the drag source, which is how the window holding
    // the proposed name can be found.
    xcb_set_selection_owner(c, source, atom("XdndSelection"), XCB_CURRENT_TIME);
    const QByteArray proposed = "../Beach photo.jpg";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, source, atom("XdndDirectSave0"), atom("text/plain"), 8,
                        uint32_t(proposed.size()), proposed.constData());
    // Waiting for a reply flushes the requests above and proves that the server has handled them.
    // Without it, another connection could look for the owner or the name too early.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    QMimeData withFile;
    withFile.setData("XdndDirectSave0", "S");
    withFile.setUrls({QUrl::fromLocalFile("/home/u/real.jpg")});
    auto content = readDropContent(withFile);
    ASSERT_TRUE(content && content->files());

    QMimeData promise;
    promise.setData("XdndDirectSave0", "S");
    promise.setData("image/png", "png data");
    content = readDropContent(promise);
    ASSERT_TRUE(content && content->promises());
    // This refers into content, which must keep its value until the receiver has run.
    const DropContent::Promises& promises = *content->promises();
    ASSERT_EQ(promises.receivers.size(), 1);
    // The type follows the .jpg of the proposed name, although the data offered alongside is a
    // PNG; that data becomes the fallback.
    EXPECT_EQ(promises.receivers[0].fileTypes, QStringList{"image/jpeg"});
    EXPECT_EQ(promises.fallback, (RawImage{"png data", "png"}));
    EXPECT_EQ(fileKinds(*content), FileKind::image);

    QTemporaryDir dir;
    Received got;
    promises.receivers[0].receive(dir.path(), [&](const QString& path, const std::optional<QString>& error) {
        got = {path, error, got.answers + 1};
    });
    EXPECT_EQ(got.answers, 1);
    EXPECT_EQ(got.path, dir.path() + "/Beach photo.jpg");
    // The property held the proposed name and must now hold the destination, with the space of
    // "Beach photo.jpg" percent-encoded. The length 1024 counts units of four bytes.
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, source, atom("XdndDirectSave0"), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r)),
              QUrl::fromLocalFile(got.path).toEncoded());
    std::free(r);

    xcb_disconnect(c);
    if (previousDisplay.isEmpty())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", previousDisplay);
}
