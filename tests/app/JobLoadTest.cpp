// Many heavy jobs at once on the shell's own job threads, with the real engines: more jobs than
// any pool has threads, of each heavy kind and mixed. Text recognition and background removal
// draw with QPainter, which hands parts of the drawing to Qt's global pool and waits for them;
// every job must still finish.

#include "app/DesktopServices.h"
#include "app/ShellPorts.h"
#include "core/Action.h"
#include "support/MediaClips.h"
#include "tools/Engines.h"
#include "tools/JobRunner.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>

using namespace kestrove;

namespace {

// Each value stands for one engine call in run(), and a new one needs a case there.
enum class Heavy { text, cutOut, heic, video };

// One parameter of the suite. kinds must not be empty, because the test takes the job number
// modulo its size. With the four mixed kinds, jobs 0 to 3 take one each and job 4 starts again
// with text.
struct Load {
    const char* name;
    QList<Heavy> kinds; // the jobs take these in turn
};

// GoogleTest finds this by its name and the argument's type, and prints the load's name in place
// of its raw bytes.
void PrintTo(const Load& load, std::ostream* out)
{
    *out << load.name;
}

// Every job of a test shares this one fixture: the same context, engines and input files. The
// inputs are written in SetUp, before a job starts, and run() is const so that jobs on several
// threads do not change the members.
class JobLoad : public ::testing::TestWithParam<Load> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ctx.outputFolder = root.filePath("out");
        ctx.temporaryFolder = root.filePath("tmp");
        ctx.downloadsFolder = root.filePath("Downloads");
        for (const QString& folder : {*ctx.outputFolder, ctx.temporaryFolder, ctx.downloadsFolder})
            ASSERT_TRUE(QDir().mkpath(folder));

        QImage note(900, 300, QImage::Format_RGB32);
        note.fill(Qt::white);
        {
            // The inner block ends the painter before the picture is saved, since an image should
            // not be used elsewhere while a painter is still active on it.
            QPainter painter(&note);
            QFont font = painter.font();
            font.setPixelSize(48);
            painter.setFont(font);
            painter.drawText(note.rect(), Qt::AlignCenter, QStringLiteral("Many jobs at once"));
        }
        ASSERT_TRUE(note.save(root.filePath("note.png")));

        // A red disc of radius 150 on plain grey gives the background removal a clear subject.
        QImage ball(640, 480, QImage::Format_RGB32);
        ball.fill(QColor(200, 205, 210));
        {
            QPainter painter(&ball);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor(200, 30, 30));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPoint(320, 240), 150, 150);
        }
        ASSERT_TRUE(ball.save(root.filePath("ball.png")));

        kestrove::testing::makeClip(root.filePath("clip.mp4"),
                                    kestrove::testing::clipWith([](kestrove::testing::ClipSpec& c) {
                                        // Half a second at 160 by 90 keeps a single encode short,
                                        // as many of them run at once.
                                        c.seconds = 0.5;
                                        c.width = 160;
                                        c.height = 90;
                                    }));
    }

    // One job's work, as the shell's dispatch runs it.
    QString run(Heavy kind) const
    {
        switch (kind) {
        case Heavy::text: return textOf(engines, ctx, root.filePath("note.png"), Action(Action::Kind::readText));
        case Heavy::cutOut:
            return runOne(engines, ctx, root.filePath("ball.png"), Action(Action::Kind::removeBackground));
        case Heavy::heic: return runOne(engines, ctx, root.filePath("note.png"), Action::convert(ImageFormat::heic));
        case Heavy::video:
            return runOne(engines, ctx, root.filePath("clip.mp4"), Action::compressVideo(VideoSize::p720));
        }
        // Reached only for a value outside the enum, as each case above returns.
        return {};
    }

    QTemporaryDir root;
    JobContext ctx;
    const Engines engines = defaultEngines();
};

TEST_P(JobLoad, MoreHeavyJobsThanThreadsAllFinish)
{
    // Declared before threads, so it is destroyed after the object that was given its address.
    QObject context;
    const std::unique_ptr<ShellThreads> threads = makeShellThreads(&context);
    // With pools of 8 and 16 threads this makes 19 jobs, so even the larger pool can't take them
    // all at once.
    const int jobs = std::max(jobThreads().maxThreadCount(), QThreadPool::globalInstance()->maxThreadCount()) + 3;
    const QList<Heavy> kinds = GetParam().kinds;
    // No lock guards these two. The worker part of a job must not touch them, only the function it
    // returns, which has to run on the test's own thread.
    int finished = 0;
    QStringList failures;
    for (int i = 0; i < jobs; ++i) {
        const Heavy kind = kinds.at(i % kinds.size());
        threads->background(
            [this, kind, &finished, &failures](const ShellThreads::MainPoster&) -> std::function<void()> {
                QString failure;
                // A job that throws still counts as finished and its message is kept, so a failed
                // job is told apart from a stuck one.
                try {
                    run(kind);
                } catch (const std::exception& error) {
                    failure = QString::fromUtf8(error.what());
                }
                // failure is captured by copy because the worker's local is gone by the time this
                // runs.
                return [failure, &finished, &failures] {
                    ++finished;
                    if (!failure.isEmpty()) failures << failure;
                };
            });
    }
    // Waiting this way keeps the event loop turning, so that work posted to this thread can run.
    // The limit is two minutes for all jobs together.
    if (!QTest::qWaitFor([&] { return finished == jobs; }, 120000)) {
        // The stuck threads can never be joined, so the run could not end on its own.
        std::fprintf(stderr, "%s: %d of %d heavy jobs finished; the rest are stuck\n", GetParam().name, finished, jobs);
        // _Exit runs no destructors and need not flush open streams, so the message is pushed out
        // first.
        std::fflush(stderr);
        std::_Exit(1);
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

// The last argument makes the load's name part of the test's name, so names must be unique and
// hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Kinds, JobLoad,
                         ::testing::Values(Load{"text", {Heavy::text}}, Load{"cutOut", {Heavy::cutOut}},
                                           Load{"heic", {Heavy::heic}}, Load{"video", {Heavy::video}},
                                           Load{"mixed", {Heavy::text, Heavy::cutOut, Heavy::heic, Heavy::video}}),
                         [](const ::testing::TestParamInfo<Load>& load) { return load.param.name; });

} // namespace
