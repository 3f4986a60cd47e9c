/*
 * Runs single files, groups and text readers through tables of fake engines, then checks which
 * engine was called, what the result holds and which thread did the work. The fixture refills its
 * table before each test with lambdas that log into shared lists, so a test runs an action and
 * compares the log with what it expects. The two JobWeights tests build their own engines, which
 * block on a condition variable to show how jobs overlap. Both change the shared number of heavy
 * places and put the old value back at the end.
 */
#include "support/ToolsFixture.h"

#include "support/EngineFakes.h"
#include "support/Failures.h"
#include "tools/JobRunner.h"
#include "tools/ToolError.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QtConcurrent>

#include <condition_variable>
#include <mutex>

using namespace kestrove;
using namespace kestrove::test;

using kestrove::testing::failureOf;
using kestrove::testing::optionName;

// Engines that record each call by its kind and option ("convert(png) a.png") and place a result
// of a known size beside the file, or throw for a file whose name says so; the readers return
// "text".
class JobRunner : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        engines = unavailableEngines();
        // Bound by reference, so the assignments below replace the entries in the table itself.
        for (auto& [kind, engine] : engines) {
            // Captured by value in the lambdas, because this local ends with each pass while they
            // live on in the table.
            const QString name = kindName(kind);
            // A tool whose run is copy yields text, so its fake places no file.
            if (toolOf(kind).run == ToolRun::copy)
                engine = [this, name](const JobContext&, const QStringList& inputs, const Action&) {
                    return reader(name, inputs.first());
                };
            else
                engine = [this, name](const JobContext& job, const QStringList& inputs, const Action& action) {
                    // Option png gives "convert(png)"; an action without an option logs its bare
                    // name, such as "gif".
                    const QString option = optionName(action);
                    return record(job, option.isEmpty() ? name : name + u'(' + option + u')', inputs);
                };
        }
    }

    // Logs the call before it can throw, so a failed file still shows up in calls and
    // workerThreads. Neither list is locked: tests on this fixture must not run two engine calls
    // at the same time.
    QString record(const JobContext& job, const QString& call, const QStringList& inputs)
    {
        QStringList names;
        for (const QString& input : inputs) names << QFileInfo(input).fileName();
        calls << call + u' ' + names.join(u',');
        workerThreads << QThread::currentThread();
        // The first name alone decides, so a group fails when the bad file leads it.
        if (names.first().startsWith(QStringLiteral("bad")))
            throw ToolError(QStringLiteral("Broken: ") + names.first());
        const QString temp = tempURL(job, QStringLiteral("out"));
        // Ten times the first input's size, so sizes before and after can't be mixed up: 5 bytes
        // in, 50 out.
        writeFile(temp, QByteArray(10 * QFileInfo(inputs.first()).size(), 'r'));
        // The suffix is the call cut at its bracket: "compressImage(small)" on a.png ends up as "a
        // compressImage.out".
        return placeResult(job, temp, inputs.first(), u' ' + call.section(u'(', 0, 0));
    }

    QString reader(const QString& name, const QString& file)
    {
        calls << name + u' ' + QFileInfo(file).fileName();
        return QStringLiteral("text");
    }

    Engines engines;
    QStringList calls;
    // One entry for each record call, failed ones included; reader adds none.
    QList<QThread*> workerThreads;
};

// Each case runs twice: through the fakes, where the log must hold exactly one call with the right
// option, and through the unavailable engines, where the same action must fail with a message.
TEST_F(JobRunner, EveryPerFileActionReachesItsEngineWithItsPayload)
{
    const QString file = userFile("in.bin", "12345");
    struct Case {
        Action action;
        const char* call;
    };
    const Case cases[] = {
        {Action::convert(ImageFormat::png), "convert(png)"},
        {Action::compressImage(ImageQuality::best), "compressImage(best)"},
        {Action::compressVideo(VideoSize::p480), "compressVideo(p480)"},
        {Action::pdfTo(DocFormat::word), "pdfTo(word)"},
        {Action::document(DocFormat::text), "document(text)"},
        {Action::speed(MediaSpeed::double_), "speed(double)"},
        {Action::compressAudio(AudioSize::medium), "compressAudio(medium)"},
        {Action::convertVideo(VideoFormat::mov), "convertVideo(mov)"},
        {Action::convertAudio(AudioFormat::flac), "convertAudio(flac)"},
        {Action::Kind::removeBackground, "removeBackground"},
        {Action::Kind::compressPDF, "compressPDF"},
        {Action::Kind::gif, "gif"},
        {Action::Kind::pageNumbers, "pageNumbers"},
        {Action::Kind::searchable, "searchable"},
        {Action::Kind::pagesToImages, "pagesToImages"},
        {Action::Kind::removeSound, "removeSound"},
        {Action::Kind::extractSound, "extractSound"},
    };
    const Engines none = unavailableEngines();
    for (const Case& c : cases) {
        calls.clear();
        const QString placed = runOne(engines, ctx, file, c.action);
        EXPECT_EQ(calls, QStringList{QString::fromUtf8(c.call) + " in.bin"}) << c.call;
        EXPECT_EQ(QFileInfo(placed).absolutePath(), files) << c.call;
        // Nothing pretends: an engine that is not there says so.
        EXPECT_EQ(failureOf([&] { runOne(none, ctx, file, c.action); }), "This tool isn't available yet") << c.call;
    }
}

// A tool that runs its engine finds one in the app, and no engine waits for a tool that runs
// something else.
TEST(Engines, TheAppHasAnEngineForEveryToolThatRunsOneAndNoOther)
{
    const Engines engines = defaultEngines();
    for (const Action::Kind kind : allActionKinds()) {
        const auto found = engines.find(kind);
        // An entry that holds an empty function counts as no engine, just like a missing key.
        EXPECT_EQ(found != engines.end() && found->second, toolOf(kind).engine) << kindName(kind).toStdString();
    }
}

// The empty log at the end shows that these are refused before an engine is called. readText does
// have a fake, but its text is reached through textOf, not runOne.
TEST_F(JobRunner, ActionsWithoutAPerFileToolCantReadTheFile)
{
    const QString file = userFile("in.png");
    for (const Action action : {Action(Action::Kind::crop), Action(Action::Kind::zip), Action(Action::Kind::mergePDF),
                                Action::recipe(QUuid::createUuid()), Action(Action::Kind::readText)}) {
        EXPECT_EQ(failureOf([&] { runOne(engines, ctx, file, action); }), "This file can't be read")
            << kindName(action.kind()).toStdString();
    }
    // The same file twice gives two failures: the group neither drops duplicates nor stops at the
    // first error.
    const JobResult result = runGroup(engines, ctx, Action::Kind::crop, {file, file});
    EXPECT_EQ(result.failures, (QStringList{"This file can't be read", "This file can't be read"}));
    EXPECT_TRUE(calls.isEmpty());
}

// The three lengths differ so that a wrong sum shows: counting bad.png would make before 15
// instead of 8. Its call is still logged, hence three calls for two outputs.
TEST_F(JobRunner, AFailedFileDoesNotStopTheOthersNorCountInTheSizes)
{
    const QString a = userFile("a.png", "12345");
    const QString bad = userFile("bad.png", "1234567");
    const QString c = userFile("c.png", "123");
    const JobResult result = runGroup(engines, ctx, Action::compressImage(ImageQuality::small), {a, bad, c});
    EXPECT_EQ(result.outputs, (QStringList{files + "/a compressImage.out", files + "/c compressImage.out"}));
    EXPECT_EQ(result.failures, QStringList{"Broken: bad.png"});
    EXPECT_EQ(result.before, 5 + 3);
    EXPECT_EQ(result.after, 50 + 30);
    EXPECT_TRUE(result.moves.isEmpty());
    EXPECT_FALSE(result.note.has_value());
    EXPECT_EQ(calls.size(), 3);
}

TEST_F(JobRunner, NoFilesNoWork)
{
    EXPECT_EQ(runGroup(engines, ctx, Action::convert(ImageFormat::jpg), {}), JobResult());
    // The callback throws, so a call made for the empty list could not go unnoticed.
    EXPECT_EQ(runEach({}, [&](const QString&) -> QString { throw ToolError("called"); }), JobResult());
    EXPECT_TRUE(calls.isEmpty());
}

// One engine call gets both files in the given order, and the result is named after the first. The
// sizes stay 0 here, although the fake turns the 4 bytes of first.pdf into 40.
TEST_F(JobRunner, GroupActionsMakeOneResultOrOneFailure)
{
    const QString first = userFile("first.pdf", "1111");
    const QString second = userFile("second.pdf", "22");
    const QString bad = userFile("bad.pdf");
    struct Case {
        Action::Kind kind;
        const char* engine;
    };
    for (const Case c : {Case{Action::Kind::mergePDF, "mergePDF"}, Case{Action::Kind::imagesToPDF, "imagesToPDF"},
                         Case{Action::Kind::joinMedia, "joinMedia"}}) {
        // Drops the failed call that the previous pass logged at its end.
        calls.clear();
        const JobResult made = runGroup(engines, ctx, c.kind, {first, second});
        EXPECT_EQ(calls, QStringList{QString::fromUtf8(c.engine) + " first.pdf,second.pdf"});
        EXPECT_EQ(made.outputs, QStringList{files + "/first " + c.engine + ".out"});
        EXPECT_TRUE(made.failures.isEmpty());
        EXPECT_EQ(made.before, 0);
        EXPECT_EQ(made.after, 0);

        const JobResult failed = runGroup(engines, ctx, c.kind, {bad, first});
        EXPECT_EQ(failed.failures, QStringList{"Broken: bad.pdf"});
        EXPECT_TRUE(failed.outputs.isEmpty());
    }
}

TEST_F(JobRunner, DuplicateStaysBesideTheFileOrGoesToDownloadsFromTheInbox)
{
    const QString photo = userFile("photo.jpg", "pixels");
    // Both folders point away from the photo, yet the copy must land beside it.
    JobContext elsewhere = ctx;
    elsewhere.savingFolder = root.filePath("Results");
    elsewhere.outputFolder = root.filePath("Work");
    QDir().mkpath(root.filePath("Results"));
    QDir().mkpath(root.filePath("Work"));
    EXPECT_EQ(runOne(engines, elsewhere, photo, Action::Kind::duplicate), files + "/photo 2.jpg");
    EXPECT_EQ(readFile(files + "/photo 2.jpg"), "pixels");

    const QString received = inboxFile("photo.jpg");
    // Takes the plain name in Downloads, so the copy has to become "photo 2.jpg" and leave this
    // file alone.
    writeFile(ctx.downloadsFolder + "/photo.jpg", "already there");
    EXPECT_EQ(runOne(engines, ctx, received, Action::Kind::duplicate), ctx.downloadsFolder + "/photo 2.jpg");
    EXPECT_EQ(entries(QFileInfo(received).absolutePath()), QStringList{"photo.jpg"});

    // The expected text is 28 characters long; whatever follows the colon is not compared.
    EXPECT_EQ(failureOf([&] { runOne(engines, ctx, files + "/gone.jpg", Action::Kind::duplicate); }).left(28),
              "gone.jpg couldn't be copied:");
}

TEST_F(JobRunner, EveryToolRunsOnTheJobsOwnThread)
{
    // Reading a word-processor file waits seconds for LibreOffice: that must never hold up the
    // main thread, so documents run on the worker like every other tool.
    const QString doc = userFile("letter.odt", "words");
    const QString bad = userFile("bad.odt");
    // Written on the worker and read here after the future has finished, so it needs no lock.
    QThread* worker = nullptr;
    QFuture<JobResult> job = QtConcurrent::run([&] {
        worker = QThread::currentThread();
        JobResult result = runGroup(engines, ctx, Action::document(DocFormat::pdf), {doc, bad});
        const JobResult other = runGroup(engines, ctx, Action::convert(ImageFormat::jpg), {doc});
        result.outputs << other.outputs;
        return result;
    });
    // qWaitFor keeps handling events, so work handed to the main thread could still finish and be
    // caught by the thread check below instead of hanging the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return job.isFinished(); }, 10000));
    const JobResult result = job.result();
    EXPECT_EQ(result.outputs.size(), 2);
    EXPECT_EQ(result.failures, QStringList{"Broken: bad.odt"});
    // Two document calls, the failed one included, and one convert call.
    ASSERT_EQ(workerThreads.size(), 3);
    for (QThread* thread : workerThreads) EXPECT_EQ(thread, worker);
    EXPECT_NE(worker, QCoreApplication::instance()->thread());
}

TEST_F(JobRunner, TextComesFromTheReaderOfTheAction)
{
    const QString file = userFile("scan.png");
    for (const Action action : {Action(Action::Kind::readCode), Action(Action::Kind::readText),
                                Action(Action::Kind::pdfText), Action(Action::Kind::copyPath)})
        EXPECT_EQ(textOf(engines, ctx, file, action), "text");
    // pdfText appears twice because copyPath is answered by the same reader.
    EXPECT_EQ(calls, (QStringList{"readCode scan.png", "readText scan.png", "pdfText scan.png", "pdfText scan.png"}));
}

// Heavy jobs take one of the few places and wait for a free one; light jobs never wait. Both
// run on a pool wider than the places, as a big drop does.
TEST(JobWeights, HeavyJobsRunAFewAtATimeAndLightOnesNeverWait)
{
    // The option counts as well as the kind: converting to heic is heavy, to png light.
    EXPECT_EQ(weightOf(Action::convert(ImageFormat::heic)), JobWeight::heavy);
    EXPECT_EQ(weightOf(Action::convert(ImageFormat::png)), JobWeight::light);
    EXPECT_EQ(weightOf(Action::compressVideo(VideoSize::p720)), JobWeight::heavy);
    EXPECT_EQ(weightOf(Action(Action::Kind::removeBackground)), JobWeight::heavy);
    EXPECT_EQ(weightOf(Action::compressAudio(AudioSize::medium)), JobWeight::light);
    EXPECT_GE(heavyWorkPlaces(), 1);

    QTemporaryDir folder;
    JobContext ctx;
    ctx.temporaryFolder = folder.path();
    ctx.downloadsFolder = folder.path();
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex while jobs run; most is the highest number seen inside work at once.
    int running = 0, most = 0, lightStarted = 0;
    // Waiting releases the lock, so other jobs can enter and be counted; otherwise most would
    // never pass 1.
    const auto work = [&](bool light) {
        std::unique_lock lock(mutex);
        ++running;
        most = std::max(most, running);
        if (light) ++lightStarted;
        // Wakes the light jobs that wait for the count to reach 4. A heavy job's condition stays
        // false, so it holds its place for the full 150 ms and overlaps have time to show.
        changed.notify_all();
        // Light jobs wait for each other: held back, they would never all start.
        if (light)
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return lightStarted == 4; }));
        else
            changed.wait_for(lock, std::chrono::milliseconds(150), [] { return false; });
        --running;
        return QStringLiteral("done");
    };
    Engines engines = unavailableEngines();
    engines[Action::Kind::compressVideo] = [&](const JobContext&, const QStringList&, const Action&) {
        return work(false);
    };
    engines[Action::Kind::compressAudio] = [&](const JobContext&, const QStringList&, const Action&) {
        return work(true);
    };

    const int before = heavyWorkPlaces();
    // Two places against six jobs on eight threads: the pool alone would let all six overlap, so
    // the limit must come from the places.
    setHeavyWorkPlaces(2);
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    QList<QFuture<QString>> jobs;
    for (int i = 0; i < 6; ++i)
        jobs << QtConcurrent::run(
            &pool, [&] { return runOne(engines, ctx, "clip.mp4", Action::compressVideo(VideoSize::p720)); });
    // After this no job is running, so most can be read and reset without the mutex.
    for (QFuture<QString>& job : jobs) job.waitForFinished();
    EXPECT_LE(most, 2);

    most = 0;
    jobs.clear();
    for (int i = 0; i < 4; ++i)
        jobs << QtConcurrent::run(
            &pool, [&] { return runOne(engines, ctx, "tone.wav", Action::compressAudio(AudioSize::medium)); });
    for (QFuture<QString>& job : jobs) job.waitForFinished();
    // Four at once with two places set: light jobs take none.
    EXPECT_EQ(most, 4);
    setHeavyWorkPlaces(before);
}

// The shell's job threads are few: a heavy job waiting for a place lends its thread out, so a
// light job dropped behind more waiting heavy jobs than there are threads still runs at once.
TEST(JobWeights, JobsWaitingForAHeavyPlaceLeaveTheirThreadsToOthers)
{
    QTemporaryDir folder;
    JobContext ctx;
    ctx.temporaryFolder = folder.path();
    ctx.downloadsFolder = folder.path();
    std::mutex mutex;
    std::condition_variable changed;
    bool heavyMayEnd = false, lightDone = false;
    Engines engines = unavailableEngines();
    engines[Action::Kind::compressVideo] = [&](const JobContext&, const QStringList&, const Action&) {
        std::unique_lock lock(mutex);
        // Holds the single place until the test lets go; the limit of 30 s keeps a failing run
        // from hanging.
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return heavyMayEnd; });
        return QStringLiteral("video");
    };
    engines[Action::Kind::compressAudio] = [&](const JobContext&, const QStringList&, const Action&) {
        const std::lock_guard lock(mutex);
        lightDone = true;
        changed.notify_all();
        return QStringLiteral("sound");
    };

    const int before = heavyWorkPlaces();
    setHeavyWorkPlaces(1);
    QList<QFuture<QString>> jobs;
    // With 4 threads this queues 6 heavy jobs: one holds the place and five wait, more than there
    // are threads. If waiting kept a thread, the light job could not start.
    for (int i = 0; i < jobThreads().maxThreadCount() + 2; ++i)
        jobs << QtConcurrent::run(
            &jobThreads(), [&] { return runOne(engines, ctx, "clip.mp4", Action::compressVideo(VideoSize::p720)); });
    jobs << QtConcurrent::run(
        &jobThreads(), [&] { return runOne(engines, ctx, "tone.wav", Action::compressAudio(AudioSize::medium)); });
    {
        // This block must end before the jobs are awaited, because the heavy engine needs the
        // mutex back to return.
        std::unique_lock lock(mutex);
        // The 10 s are shorter than the 30 s a heavy job may hold its place, so a light job stuck
        // behind it comes too late. EXPECT carries on after a timeout, so the heavy jobs are still
        // released and the locals they refer to outlive them.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return lightDone; }))
            << "the light job waited behind the heavy ones";
        heavyMayEnd = true;
        changed.notify_all();
    }
    for (QFuture<QString>& job : jobs) job.waitForFinished();
    EXPECT_EQ(jobs.last().result(), "sound");
    setHeavyWorkPlaces(before);
}
