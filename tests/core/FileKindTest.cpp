/*
 * Checks how paths and MIME types are sorted into FileKind values: one path, one type, and a list
 * of paths that must agree on a kind. The FileKindFiles fixture creates real files, folders and
 * pictures in a temporary folder, and its helpers return the full path that the tables pair with
 * an expected kind. A second group uses paths that do not exist, where the name is all there is to
 * go by. The type tests skip the file system and look types up by name in the MIME database.
 */
#include "core/FileKind.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrove;

namespace kestrove {
// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// FileKind. Without it a failed comparison would not show the kind as its key text.
void PrintTo(FileKind kind, std::ostream* os)
{
    *os << keyText(kind).toStdString();
}
} // namespace kestrove

namespace {

// Real files of each kind, made in a private folder.
class FileKindFiles : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no helper runs against a folder
    // that could not be created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The file is closed when the local QFile is destroyed on return, which flushes the bytes
    // before the caller can examine the path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // mkpath also creates missing parents and succeeds when the folder is already there.
    QString folder(const QString& name)
    {
        EXPECT_TRUE(QDir(dir.path()).mkpath(name));
        return dir.filePath(name);
    }

    // No format is passed to save, so Qt picks the encoder from the suffix: "photo.jpg" really
    // holds JPEG data and "photo.png" PNG data.
    QString picture(const QString& name)
    {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Each test gets a new fixture object and so a folder of its own, removed with its contents
    // when the fixture is destroyed. Names can repeat between tests.
    QTemporaryDir dir;
};

} // namespace

TEST_F(FileKindFiles, KindOfOneFile)
{
    // All files are created while this table is built, before the first lookup. The zip entry
    // passes its length of 4 explicitly and adds 18 zero bytes, which makes a 22-byte file.
    const std::vector<std::pair<QString, FileKind>> cases = {
        {picture("photo.png"), FileKind::image},
        {picture("photo.jpg"), FileKind::image},
        {write("report.pdf", "%PDF-1.4\n%%EOF\n"), FileKind::pdf},
        {write("notes.txt", "plain words\n"), FileKind::document},
        // Markdown is text, but not plain text itself: its preferred extension makes it a document.
        {write("notes.md", "# Title\n"), FileKind::document},
        {write("letter.rtf", "{\\rtf1 hello}"), FileKind::document},
        // HTML is text too, and a document by type equality.
        {write("page.html", "<html><body>x</body></html>"), FileKind::document},
        // A spreadsheet text conforms to plain text without being plain text.
        {write("table.csv", "a,b\n1,2\n"), FileKind::other},
        // Vector drawings are not pictures the tools can work on.
        {write("drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), FileKind::other},
        {write("editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\n"), FileKind::app},
        {folder("Holiday"), FileKind::folder},
        // A rich-text package is a folder on disk, yet a document.
        {folder("Letter.rtfd"), FileKind::document},
        {write("bundle.zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')), FileKind::other},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(fileKindOfUrl(path), kind) << path.toStdString();
}

TEST(FileKindMissing, ExtensionDecides)
{
    // Nothing can be opened under these paths, so a name without a suffix, or with one nobody
    // registered, has to end as other.
    const std::vector<std::pair<QString, FileKind>> cases = {
        {"/nonexistent/kestrove/report.pdf", FileKind::pdf},
        {"/nonexistent/kestrove/clip.mp4", FileKind::video},
        {"/nonexistent/kestrove/clip.mov", FileKind::video},
        {"/nonexistent/kestrove/song.mp3", FileKind::audio},
        {"/nonexistent/kestrove/photo.heic", FileKind::image},
        {"/nonexistent/kestrove/letter.docx", FileKind::document},
        // Word-processor templates open as new documents: they are documents too.
        {"/nonexistent/kestrove/letter.ott", FileKind::document},
        {"/nonexistent/kestrove/letter.dotx", FileKind::document},
        {"/nonexistent/kestrove/letter.dotm", FileKind::document},
        {"/nonexistent/kestrove/letter.dot", FileKind::document},
        {"/nonexistent/kestrove/letter.stw", FileKind::document},
        {"/nonexistent/kestrove/tool.AppImage", FileKind::app},
        {"/nonexistent/kestrove/drawing.svgz", FileKind::other},
        {"/nonexistent/kestrove/README", FileKind::other},
        {"/nonexistent/kestrove/thing.unknownextension", FileKind::other},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(fileKindOfUrl(path), kind) << path.toStdString();
}

TEST(FileKindOfType, DocumentTestsComeFirstAndNoTypeIsOther)
{
    const QMimeDatabase database;
    // A default-constructed QMimeType is invalid and stands for "no type found".
    EXPECT_EQ(fileKindOfType(QMimeType()), FileKind::other);
    EXPECT_EQ(fileKindOfType(database.mimeTypeForName("text/rtf")), FileKind::document);
    EXPECT_EQ(fileKindOfType(database.mimeTypeForName("application/vnd.oasis.opendocument.text")), FileKind::document);
    EXPECT_EQ(fileKindOfType(database.mimeTypeForName("application/x-iso9660-appimage")), FileKind::app);
    EXPECT_EQ(fileKindOfType(database.mimeTypeForName("inode/directory")), FileKind::folder);
    EXPECT_EQ(fileKindOfType(database.mimeTypeForName("image/heif")), FileKind::image);
    // The "image/" prefix alone does not make an image, the same rule as for the svg file on disk.
    EXPECT_EQ(fileKindOfType(database.mimeTypeForName("image/svg+xml")), FileKind::other);
    EXPECT_EQ(fileKindOfType(database.mimeTypeForName("audio/flac")), FileKind::audio);
    EXPECT_EQ(fileKindOfType(database.mimeTypeForName("application/octet-stream")), FileKind::other);
}

TEST_F(FileKindFiles, CommonKindOfSeveralFiles)
{
    const QString a = picture("a.png");
    const QString b = picture("b.jpg");
    const QString pdf = write("c.pdf", "%PDF-1.4\n%%EOF\n");
    EXPECT_EQ(fileKindOfUrls({a, b}), FileKind::image);
    // One file of a different kind is enough to lose the common kind.
    EXPECT_EQ(fileKindOfUrls({a, pdf}), FileKind::other);
    EXPECT_EQ(fileKindOfUrls({pdf}), FileKind::pdf);
    EXPECT_EQ(fileKindOfUrls({}), FileKind::other);
    // An existing and a missing file can share a kind, because the missing one is still judged by
    // its extension.
    EXPECT_EQ(fileKindOfUrls({pdf, "/nonexistent/kestrove/more.pdf"}), FileKind::pdf);
}
