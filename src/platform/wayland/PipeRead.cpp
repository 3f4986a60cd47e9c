/*
 * Gathers what arrives on a pipe from the event loop and hands it over in one callback. Each time
 * the descriptor is readable, readSome() empties it into data_; end of file, a read error, too
 * much data or the deadline all lead to finish(), which ends the read.
 */
#include "platform/wayland/LayerOverlay.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace kestrove::platform {

namespace {

// One read in progress: the descriptor, what came so far and the deadline, owned by the
// notifier's parent so that it goes when the context does.
class PipeReader final : public QObject {
public:
    PipeReader(int fd, qsizetype limit, int timeoutMs, QObject* context, LayerOverlay::Received done)
        : QObject(context), fd_(fd), limit_(limit), done_(std::move(done)), notifier_(fd, QSocketNotifier::Read, this)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, &PipeReader::readSome);
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] { finish(std::nullopt); });
        deadline_.start(timeoutMs);
    }
    ~PipeReader() override { ::close(fd_); }

private:
    void readSome()
    {
        char chunk[16384];
        for (;;) {
            const ssize_t got = ::read(fd_, chunk, sizeof chunk);
            if (got > 0) {
                // Tested before appending, so data_ never grows past the limit; exactly limit_
                // bytes still pass.
                if (data_.size() + got > limit_) return finish(std::nullopt);
                data_.append(chunk, got);
                continue;
            }
            if (got == 0) return finish(data_);
            if (errno == EINTR) continue;
            // Empty for now, with the writer still there: data_ is kept and the notifier calls
            // again when more comes.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            return finish(std::nullopt);
        }
    }

    // The notifier and the deadline stop first, so neither can end the read twice. Deletion is
    // deferred because this runs inside a signal of one of the reader's own members, and result
    // may refer to data_.
    void finish(const std::optional<QByteArray>& result)
    {
        notifier_.setEnabled(false);
        deadline_.stop();
        LayerOverlay::Received done = std::exchange(done_, {});
        deleteLater();
        if (done) done(result);
    }

    int fd_;
    qsizetype limit_;
    LayerOverlay::Received done_;
    QSocketNotifier notifier_;
    QTimer deadline_;
    QByteArray data_;
};

} // namespace

void readPipe(int fd, qsizetype limit, int timeoutMs, QObject* context, LayerOverlay::Received done)
{
    new PipeReader(fd, limit, timeoutMs, context, std::move(done));
}

} // namespace kestrove::platform
