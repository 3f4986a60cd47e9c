#include "platform/wayland/LayerOverlay.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace kestrove::platform;

namespace {

// A non-blocking pipe whose reading end goes to readPipe; what it answered, once it has.
struct Piped {
    int writer = -1;
    bool answered = false;
    int answers = 0;
    std::optional<QByteArray> data;

    void start(qsizetype limit, int timeoutMs, QObject* context)
    {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        writer = ends[1];
        readPipe(ends[0], limit, timeoutMs, context, [this](const std::optional<QByteArray>& got) {
            answered = true;
            ++answers;
            data = got;
        });
    }
    void write(const QByteArray& bytes) { ASSERT_EQ(::write(writer, bytes.constData(), bytes.size()), bytes.size()); }
    void closeWriter()
    {
        if (writer >= 0) ::close(writer);
        writer = -1;
    }
    ~Piped() { closeWriter(); }
};

} // namespace

TEST(ReadPipe, GathersPiecesUntilTheWriterCloses)
{
    QObject context;
    Piped pipe;
    pipe.start(1 << 20, 3000, &context);
    pipe.write("file:///tmp/a\r\n");
    QTest::qWait(30);
    EXPECT_FALSE(pipe.answered);        // the writer is still there
    pipe.write(QByteArray(40000, 'x')); // more than one read takes
    pipe.closeWriter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pipe.answered; }, 2000));
    ASSERT_TRUE(pipe.data);
    EXPECT_EQ(pipe.data->size(), 15 + 40000);
    EXPECT_TRUE(pipe.data->startsWith("file:///tmp/a\r\n"));
    QTest::qWait(20);
    EXPECT_EQ(pipe.answers, 1);
}

TEST(ReadPipe, TooMuchOrTooLateAnswersNothing)
{
    QObject context;
    Piped large;
    large.start(1000, 3000, &context);
    large.write(QByteArray(1001, 'x'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return large.answered; }, 2000));
    EXPECT_FALSE(large.data);

    // A writer that never closes is not waited for beyond the time limit.
    Piped stuck;
    stuck.start(1000, 100, &context);
    stuck.write("file:///tmp/a\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return stuck.answered; }, 2000));
    EXPECT_FALSE(stuck.data);

    // An empty answer is an answer.
    Piped empty;
    empty.start(1000, 3000, &context);
    empty.closeWriter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return empty.answered; }, 2000));
    ASSERT_TRUE(empty.data);
    EXPECT_TRUE(empty.data->isEmpty());
}

TEST(ReadPipe, ReadingStopsWithItsContext)
{
    auto context = std::make_unique<QObject>();
    Piped pipe;
    pipe.start(1000, 50, context.get());
    context.reset();
    QTest::qWait(120);
    EXPECT_FALSE(pipe.answered);
    // The reading end was closed with it: the writer finds nobody reading.
    ::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(::write(pipe.writer, "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
}
