/*
 * Gathers the answers of several sources into one report. startDelivery arms the timer and asks
 * the sources; each answer is queued to the event loop and counted in receivePromised, which
 * finishes the delivery or shortens the wait. finishDelivery, reached from there or from the
 * timer, calls the completion. An empty `completion_` is the mark of a delivery that has reported.
 * deliveryFinished then settles what the caller hears when no file came.
 */
#include "app/PromiseDelivery.h"

#include "app/Inbox.h"
#include "core/Texts.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace kestrove {

namespace {

// Both limits are in seconds; the event loop timer turns them into milliseconds.
constexpr double deliveryLimit = 180;
constexpr double graceAfterAnswer = 2;

class EventLoopTimer final : public PromiseDelivery::Timer {
public:
    EventLoopTimer() { timer_.setSingleShot(true); }
    void arm(double seconds, std::function<void()> fire) override
    {
        timer_.stop();
        // Without this each arming would add a connection, and one time-out would run every
        // earlier closure too.
        QObject::disconnect(&timer_, nullptr, nullptr, nullptr);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(fire));
        timer_.start(int(seconds * 1000));
    }
    void cancel() override { timer_.stop(); }

private:
    QTimer timer_;
};

} // namespace

std::unique_ptr<PromiseDelivery::Timer> PromiseDelivery::eventLoopTimer()
{
    return std::make_unique<EventLoopTimer>();
}

std::shared_ptr<PromiseDelivery> PromiseDelivery::make(QList<FilePromise> receivers, QString folder,
                                                       Completion completion, std::unique_ptr<Timer> timer)
{
    // The constructor is private, which std::make_shared can't reach. A shared owner is needed
    // from the start, because startDelivery calls shared_from_this.
    return std::shared_ptr<PromiseDelivery>(
        new PromiseDelivery(std::move(receivers), std::move(folder), std::move(completion), std::move(timer)));
}

PromiseDelivery::PromiseDelivery(QList<FilePromise> receivers, QString folder, Completion completion,
                                 std::unique_ptr<Timer> timer)
    : receivers_(std::move(receivers)),
      folder_(std::move(folder)),
      completion_(std::move(completion)),
      timer_(std::move(timer))
{
    for (const FilePromise& receiver : receivers_) {
        urls_.append(QStringList());
        answered_.append(0);
        // One file for each declared type, but at least one: three types expect 3 answers, none
        // still expects 1. The three lists share the index of `receivers_`.
        expected_.append(std::max<int>(1, int(receiver.fileTypes.size())));
    }
}

void PromiseDelivery::startDelivery()
{
    // A deliberate cycle that keeps the delivery alive even if the caller drops its pointer;
    // finishDelivery breaks it.
    self_ = shared_from_this();
    armTimeout(deliveryLimit);
    for (int i = 0; i < receivers_.size(); ++i) {
        if (!receivers_[i].receive) continue;
        std::shared_ptr<PromiseDelivery> keep = shared_from_this();
        receivers_[i].receive(folder_, [keep, i](const QString& path, const std::optional<QString>& error) {
            // The answer is handled on the event loop, never inside the source's own call.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [keep, i, path, error] { keep->receivePromised(i, path, error); },
                Qt::QueuedConnection);
        });
    }
}

void PromiseDelivery::receivePromised(int index, const QString& path, const std::optional<QString>& error)
{
    if (!completion_ || index < 0 || index >= receivers_.size()) return;
    // An error counts as an answer too, so a failed file isn't waited for.
    answered_[index] += 1;
    if (error)
        error_ = error;
    else
        urls_[index].append(path);

    // Counted for each source, so extra answers of one don't make up for another. With 2 and 1
    // expected, answers of 1 and 0 keep the long limit, 1 and 1 start the short one, and 2 and 1
    // finish.
    bool someMissing = false;
    bool allAnswered = true;
    for (int i = 0; i < receivers_.size(); ++i) {
        someMissing = someMissing || answered_[i] < expected_[i];
        allAnswered = allAnswered && answered_[i] > 0;
    }
    if (!someMissing) {
        finishDelivery();
        return;
    }
    // Replaces the running time-out, so each further answer starts the 2 s anew.
    if (allAnswered) armTimeout(graceAfterAnswer);
}

void PromiseDelivery::armTimeout(double seconds)
{
    // The timer belongs to the delivery, so it never fires for one that is gone.
    timer_->arm(seconds, [this] { finishDelivery(); });
}

void PromiseDelivery::finishDelivery()
{
    timer_->cancel();
    if (!completion_) return;
    // Emptied before the call, so that anything the completion sets off already finds the delivery
    // finished and can't report twice.
    const Completion completion = std::move(completion_);
    completion_ = nullptr;
    QStringList all;
    // In the order of the sources, not of arrival.
    for (const QStringList& list : urls_) all << list;
    completion(all, error_);
    // Let go of the delivery on a later turn of the event loop: this call may come from its
    // own timer.
    if (self_ && QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [last = std::move(self_)] {}, Qt::QueuedConnection);
    // Already empty after the move above. Without an application object this lets go at once, so
    // no member may be used after it.
    self_.reset();
}

void deliveryFinished(const QStringList& paths, const std::optional<QString>& error,
                      const std::optional<RawImage>& fallback, const QString& folder,
                      const PromiseDelivery::Completion& completion)
{
    // The picture also wins over an error a source reported, which is then dropped.
    if (paths.isEmpty() && fallback) {
        try {
            const QString saved = saveRawImage(*fallback, folder);
            completion({saved}, std::nullopt);
            return;
        } catch (const std::exception&) {
            // The promise's own outcome stands.
        }
    }
    if (paths.isEmpty() && !error) {
        completion({}, localize("The app didn't hand over the file"));
        return;
    }
    completion(paths, error);
}

} // namespace kestrove
