/*
 * Checks the rows of label and value that describe a file, and the byte counts shown in them, in
 * English and Turkish. The helpers write real pictures, PDFs and clips, and the tests pass their
 * paths to fileInfo and look rows up by label. Labels are themselves translated, so a lookup has
 * to use the language that was set when the rows were made. That language is global state, as is
 * HOME, so whatever a test changes has to be put back.
 */
#include "MediaToolsSupport.h"

#include "core/FolderSize.h"
#include "core/Texts.h"
#include "tools/FileInfo.h"
#include "tools/Moments.h"
#include "tools/PdfPages.h"

#include <QBuffer>
#include <QDataStream>
#include <QPainter>
#include <QPdfWriter>

using namespace kestrove;
using kestrove::testing::ClipSpec;
using kestrove::testing::clipWith;

namespace {

// An EXIF block (little-endian TIFF) with an orientation tag and, when asked, a GPS folder.
QByteArray exifBlock(int orientation, bool gps)
{
    QByteArray tiff;
    QDataStream out(&tiff, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint16 entries = gps ? 2 : 1;
    // Offsets count from the start of the TIFF header: 8 bytes of header, 2 for the entry count,
    // 12 per entry and 4 for the link to the next folder. With both entries that is 8 + 2 + 24 + 4
    // = 38, exactly where the GPS folder gets written below. Another entry must be counted in
    // entries, or this offset goes wrong.
    const quint32 gpsFolder = 8 + 2 + 12 * entries + 4;
    // The length is given because the fourth byte is a zero, which has to be written too.
    out.writeRawData("II*\0", 4);
    out << quint32(8) << entries;
    // A 16-bit value fills only half of the four-byte value field, so a zero pads the rest.
    out << quint16(0x0112) << quint16(3) << quint32(1) << quint16(orientation) << quint16(0);
    if (gps) out << quint16(0x8825) << quint16(4) << quint32(1) << gpsFolder;
    out << quint32(0);
    // The GPS folder holds a single version entry and no coordinates, so the picture test expects
    // "Yes" from the folder alone.
    if (gps)
        out << quint16(1) << quint16(0) << quint16(1) << quint32(4) << quint8(2) << quint8(3) << quint16(0)
            << quint32(0);
    // The prefix comes in front of the finished block, so the offsets inside stay relative to the
    // TIFF header.
    return QByteArray("Exif\0\0", 6) + tiff;
}

// A JPEG of the stored size with the EXIF block as its first segment.
QString jpegWithExif(const QString& path, QSize stored, const QByteArray& exif)
{
    QImage image(stored, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    QByteArray segment("\xFF\xE1", 2);
    // A JPEG segment's length includes its own two bytes but not the marker, high byte first.
    // Without GPS the block is 6 + 26 = 32 bytes, so the length is 34, written as 0x00 0x22.
    const int length = exif.size() + 2;
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += exif;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The first two bytes are the start-of-image marker, which must stay in front, so the segment
    // goes right after it. The file is closed when the function returns, before a caller reads it.
    file.write(jpeg.left(2) + segment + jpeg.mid(2));
    return path;
}

QString pdfOfPages(const QString& path, int pages)
{
    QPdfWriter writer(path);
    // Declared after the writer so that it is destroyed first, which finishes the document while
    // the writer still exists.
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // The writer already starts on a first page, so asking for one at i = 0 would give one
        // page too many.
        if (i) writer.newPage();
        painter.drawText(100, 100, QStringLiteral("Page %1").arg(i + 1));
    }
    return path;
}

// Sound only; the rate and channels stay at the ClipSpec defaults, which the media test expects to
// show as "44100 Hz, mono".
ClipSpec shortSong()
{
    return clipWith([](ClipSpec& c) {
        c.picture = false;
        c.seconds = 1.5;
    });
}

QStringList labels(const QList<InfoRow>& rows)
{
    QStringList result;
    for (const InfoRow& row : rows) result << row.label;
    return result;
}

QString valueOf(const QList<InfoRow>& rows, const QString& label)
{
    for (const InfoRow& row : rows) {
        if (row.label == label) return row.value;
    }
    return QStringLiteral("(none)");
}

class FileInfo : public kestrove::testing::MediaSuite {
protected:
    void SetUp() override
    {
        wasTurkish_ = turkishUI();
        setTurkishUI(false);
    }
    void TearDown() override { setTurkishUI(wasTurkish_); }

private:
    bool wasTurkish_ = false;
};

} // namespace

TEST(ByteCount, FileStyleInBothLanguages)
{
    const bool before = turkishUI();
    struct Case {
        qint64 bytes;
        const char* english;
        const char* turkish;
    };
    // Units step by 1000, and the cases sit on the rounding edges: 1499 gives 1 KB and 1500 gives
    // 2 KB. 999,499 is still 999 KB, but 999,500 would round to 1000 KB and so moves up to 1 MB.
    // Megabytes show one decimal and gigabytes two, without trailing zeros, and Turkish uses a
    // comma.
    const Case cases[] = {
        {0, "Zero KB", "Sıfır KB"},
        {1, "1 byte", "1 bayt"},
        {532, "532 bytes", "532 bayt"},
        {1000, "1 KB", "1 KB"},
        {1499, "1 KB", "1 KB"},
        {1500, "2 KB", "2 KB"},
        {999'499, "999 KB", "999 KB"},
        {999'500, "1 MB", "1 MB"},
        {1'500'000, "1.5 MB", "1,5 MB"},
        {12'345'678, "12.3 MB", "12,3 MB"},
        {2'250'000'000, "2.25 GB", "2,25 GB"},
        {1'000'000'000'000, "1 TB", "1 TB"},
    };
    for (const Case& c : cases) {
        setTurkishUI(false);
        EXPECT_EQ(byteCountText(c.bytes), QString::fromUtf8(c.english)) << c.bytes;
        setTurkishUI(true);
        EXPECT_EQ(byteCountText(c.bytes), QString::fromUtf8(c.turkish)) << c.bytes;
    }
    setTurkishUI(before);
}

TEST_F(FileInfo, RowsOfAPictureTurnedAndPlaced)
{
    // Orientation 6 means a quarter turn, so the stored 40 × 30 has to be reported as 30 × 40, the
    // way it is seen.
    const QString turned = jpegWithExif(path("turned.jpg"), QSize(40, 30), exifBlock(6, false));
    const QList<InfoRow> rows = fileInfo(turned);
    // Not every file system keeps a creation date.
    QStringList expected{"Size", "Kind", "Dimensions", "Location saved inside", "Created", "Changed", "Place"};
    if (!QFileInfo(turned).birthTime().isValid()) expected.removeAll("Created");
    EXPECT_EQ(labels(rows), expected);
    EXPECT_EQ(valueOf(rows, "Size"), byteCountText(folderSize(turned)));
    EXPECT_EQ(valueOf(rows, "Dimensions"), "30 × 40");
    EXPECT_EQ(valueOf(rows, "Location saved inside"), "No");
    EXPECT_EQ(valueOf(rows, "Changed"), dateText(QFileInfo(turned).lastModified()));
    EXPECT_EQ(valueOf(rows, "Place"), folder->path());

    const QString placed = jpegWithExif(path("placed.jpg"), QSize(40, 30), exifBlock(1, true));
    EXPECT_EQ(valueOf(fileInfo(placed), "Dimensions"), "40 × 30");
    EXPECT_EQ(valueOf(fileInfo(placed), "Location saved inside"), "Yes");
}

TEST_F(FileInfo, RowsOfMediaAndPdfs)
{
    const auto portrait = fileInfo(clip("portrait.mp4", clipWith([](ClipSpec& c) {
                                            // The quarter turn swaps the default 320 × 180 of the
                                            // clip, which the unturned mute clip below shows as it
                                            // is.
                                            c.rotation = 90;
                                            c.sampleRate = 48000;
                                            c.channels = 2;
                                        })));
    EXPECT_EQ(valueOf(portrait, "Length"), "0:02.0");
    EXPECT_EQ(valueOf(portrait, "Dimensions"), "180 × 320, 30 fps");
    EXPECT_EQ(valueOf(portrait, "Sound"), "48000 Hz, stereo");

    const auto song = fileInfo(clip("song.m4a", shortSong()));
    EXPECT_EQ(valueOf(song, "Length"), "0:01.5");
    EXPECT_EQ(valueOf(song, "Sound"), "44100 Hz, mono");
    EXPECT_EQ(valueOf(song, "Dimensions"), "(none)");

    const auto mute = fileInfo(clip("mute.mp4", clipWith([](ClipSpec& c) {
                                        c.sound = false;
                                        c.frameRate = 25;
                                    })));
    EXPECT_EQ(valueOf(mute, "Dimensions"), "320 × 180, 25 fps");
    EXPECT_EQ(valueOf(mute, "Sound"), "(none)");

    const QString pdf = pdfOfPages(path("three.pdf"), 3);
    EXPECT_EQ(valueOf(fileInfo(pdf), "Pages"), "3");
    JobContext ctx = context();
    const QString locked = lockPDF(ctx, pdf, QStringLiteral("secret"));
    EXPECT_EQ(valueOf(fileInfo(locked), "Pages"), "Locked");
    QFile damaged(path("damaged.pdf"));
    damaged.open(QIODevice::WriteOnly);
    damaged.write("%PDF-1.4\n1 0 obj garbage");
    // Closed here so that the bytes are on disk before fileInfo opens the file.
    damaged.close();
    // A PDF that can't be parsed has no page row at all, unlike the locked one, which has a row
    // saying so.
    EXPECT_EQ(valueOf(fileInfo(path("damaged.pdf")), "Pages"), "(none)");
}

TEST_F(FileInfo, FoldersHomeAndTurkish)
{
    const QString home = path("home");
    QDir().mkpath(home + "/Downloads/box");
    QFile file(home + "/Downloads/box/a.txt");
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(5000, 'a'));
    file.close();
    // The checks up to the restore at the end are non-fatal on purpose of keeping it reachable: a
    // failing ASSERT would return early and leave HOME pointing at the test folder.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());

    const auto box = fileInfo(home + "/Downloads/box");
    EXPECT_EQ(labels(box).first(), "Size");
    EXPECT_EQ(valueOf(box, "Size"), byteCountText(folderSize(home + "/Downloads/box")));
    EXPECT_NE(valueOf(box, "Kind"), "(none)");
    EXPECT_EQ(valueOf(box, "Place"), "~/Downloads");
    EXPECT_EQ(labels(box).last(), "Place");

    setTurkishUI(true);
    const auto turkish = fileInfo(clip("song.m4a", shortSong()));
    EXPECT_EQ(valueOf(turkish, "Süre"), "0:01.5");
    EXPECT_EQ(valueOf(turkish, "Ses"), "44100 Hz, " + localize("mono"));
    EXPECT_EQ(labels(turkish).first(), localize("Size"));
    // The kind in the interface's language, not the system's.
    EXPECT_EQ(valueOf(fileInfo(home + "/Downloads/box/a.txt"), localize("Kind")), QStringLiteral("düz metin belgesi"));
    setTurkishUI(false);
    EXPECT_EQ(valueOf(fileInfo(home + "/Downloads/box/a.txt"), "Kind"), QStringLiteral("plain text document"));
    setTurkishUI(true);
    // The folder that holds Downloads is the home folder itself, which shortens to "~" with no
    // slash after it.
    EXPECT_EQ(valueOf(fileInfo(home + "/Downloads"), localize("Place")), "~");

    // What can't be read still has its size and place.
    const auto gone = fileInfo(home + "/gone.mov");
    EXPECT_EQ(labels(gone), (QStringList{localize("Size"), localize("Place")}));
    EXPECT_EQ(valueOf(gone, localize("Size")), "Sıfır KB");
    qputenv("HOME", oldHome);
}
