#include "platform/text/Ocr.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using namespace kestrove::platform;

namespace {

// A white page with one line of black text per entry, 90 px apart, starting at y = 80.
QImage page(const QStringList& lines, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(1400, 120 + 90 * static_cast<int>(lines.size()), format);
    image.fill(format == QImage::Format_ARGB32 ? QColor(0, 0, 0, 0) : QColor(Qt::white));
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i) painter.drawText(60, 80 + 90 * i, lines[i]);
    return image;
}

} // namespace

TEST(Ocr, ReadsLinesInOrderWithWordBoxes)
{
    const auto lines = recognizeText(page({"The quick brown fox", "jumps over the lazy dog", "Çiçekli ağaçlar şöyle"}));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].text, "The quick brown fox");
    EXPECT_EQ(lines[1].text, "jumps over the lazy dog");
    EXPECT_EQ(lines[2].text, "Çiçekli ağaçlar şöyle");

    ASSERT_EQ(lines[0].words.size(), 4);
    EXPECT_EQ(lines[0].words[1].text, "quick");
    // Words run left to right inside their line's box, which sits around its baseline (y = 80).
    for (const auto& line : lines) {
        for (int i = 1; i < line.words.size(); ++i) EXPECT_GT(line.words[i].box.left(), line.words[i - 1].box.right());
        for (const auto& word : line.words) EXPECT_TRUE(line.box.contains(word.box)) << word.text.toStdString();
    }
    EXPECT_GT(lines[0].box.top(), 40);
    EXPECT_LT(lines[0].box.bottom(), 100);
    EXPECT_GE(lines[0].box.left(), 55);
    EXPECT_GT(lines[0].words[0].confidence, 50.f);
}

TEST(Ocr, TransparentBackgroundReadsAsPaper)
{
    const auto lines = recognizeText(page({"Transparent paper"}, QImage::Format_ARGB32));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].text, "Transparent paper");
}

TEST(Ocr, BlankPictureHasNoLines)
{
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(QColor(40, 120, 200));
    EXPECT_TRUE(recognizeText(blank).isEmpty());
    EXPECT_TRUE(recognizeText(QImage()).isEmpty());
}

TEST(Ocr, PagesCanBeReadInParallel)
{
    QList<QImage> pages;
    for (int i = 0; i < 4; ++i) pages << page({QStringLiteral("Page number %1").arg(i + 1)});
    const QList<QString> texts = QtConcurrent::blockingMapped(pages, [](const QImage& image) {
        const auto lines = recognizeText(image);
        return lines.isEmpty() ? QString() : lines[0].text;
    });
    for (int i = 0; i < 4; ++i) EXPECT_EQ(texts[i], QStringLiteral("Page number %1").arg(i + 1));
}

// Pages are read in parallel, one engine per page, so an engine that starts OpenMP workers of its
// own oversubscribes the machine several times over. libgomp keeps the workers it started for a
// thread alive beside it, under that thread's name (Qt's own pool threads have names of their
// own), so the count of threads named like this one, after a page, tells whether any were
// started. Nothing in this test's environment limits them: the limit must come from the engine.
TEST(Ocr, ReadsAPageOnTheCallingThreadAlone)
{
    ASSERT_FALSE(qEnvironmentVariableIsSet("OMP_THREAD_LIMIT")) << "the limit must hold without the environment's help";
    ASSERT_FALSE(qEnvironmentVariableIsSet("OMP_NUM_THREADS")) << "the limit must hold without the environment's help";
    const auto nameOf = [](const QString& task) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
    };
    const QByteArray ours = nameOf(QString::number(::gettid()));
    ASSERT_FALSE(ours.isEmpty());
    const auto namedLikeUs = [&] {
        int count = 0;
        for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (nameOf(task) == ours) ++count;
        return count;
    };
    // A page with many lines, so that the recogniser has work enough to fan out.
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("Line %1 of a page that is long enough to share out").arg(i + 1);
    const QImage picture = page(lines);
    // On a thread of its own, as a page of a job is read: workers another test's engines left
    // beside the main thread (before the limit held, say) count the same before and after.
    int before = 0, after = 0;
    qsizetype read = 0;
    std::thread reader([&] {
        before = namedLikeUs();
        read = recognizeText(picture).size();
        after = namedLikeUs();
    });
    reader.join();
    EXPECT_EQ(read, lines.size());
    EXPECT_EQ(after, before);
}
