#pragma once

#include "app/DropIntake.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kestrove {

// Receives the promised files of one drop into a folder, and reports once: when every promised
// file has come, 2 s after the last answer once every source has answered at least once but
// some files are missing, or 180 s after the start. Answers after that are ignored. Lives until
// it has reported (its timer and the sources' answers hold it). Main thread only.
class PromiseDelivery final : public std::enable_shared_from_this<PromiseDelivery> {
public:
    // The files that came, in source order, and the last error any source reported.
    using Completion = std::function<void(const QStringList& paths, const std::optional<QString>& error)>;

    // A one-shot timer; the app's runs on the Qt event loop, the tests' on a clock of their own.
    class Timer {
    public:
        virtual ~Timer() = default;
        // Replaces a running time-out.
        virtual void arm(double seconds, std::function<void()> fire) = 0;
        virtual void cancel() = 0;
    };
    static std::unique_ptr<Timer> eventLoopTimer();

    static std::shared_ptr<PromiseDelivery> make(QList<FilePromise> receivers, QString folder, Completion completion,
                                                 std::unique_ptr<Timer> timer = eventLoopTimer());

    // Arms the 180 s time-out and asks every source for its files. Their answers reach
    // receivePromised on the main thread's event loop, after this returns.
    void startDelivery();
    // One answer of source `index`: a file or an error.
    void receivePromised(int index, const QString& path, const std::optional<QString>& error);

    bool finished() const { return !completion_; }

private:
    PromiseDelivery(QList<FilePromise> receivers, QString folder, Completion completion, std::unique_ptr<Timer> timer);
    void armTimeout(double seconds);
    void finishDelivery();

    QList<FilePromise> receivers_;
    QString folder_;
    Completion completion_;
    std::unique_ptr<Timer> timer_;
    QList<QStringList> urls_;
    QList<int> answered_;
    QList<int> expected_;
    std::optional<QString> error_;
    std::shared_ptr<PromiseDelivery> self_; // held from the start until it has reported
};

// Between a delivery and the caller's own completion: when nothing came but the drag carried
// a picture, that picture is saved into `folder` and is the one file (a failure to save it is
// ignored); when nothing came and no source said why, the error is "The app didn't hand over
// the file".
void deliveryFinished(const QStringList& paths, const std::optional<QString>& error,
                      const std::optional<RawImage>& fallback, const QString& folder,
                      const PromiseDelivery::Completion& completion);

} // namespace kestrove
