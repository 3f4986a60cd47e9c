#include "utilities/KeepAwake.h"

#include "core/Format.h"
#include "core/Texts.h"

#include <QLocale>
#include <QPointer>

namespace kestrove {

KeepAwake::KeepAwake(std::unique_ptr<platform::IdleInhibitor> inhibitor, QObject* parent)
    : QObject(parent), inhibitor_(std::move(inhibitor))
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &KeepAwake::endIfDue);
}

KeepAwake::~KeepAwake()
{
    if (isOn_) inhibitor_->release(token_);
}

void KeepAwake::start(std::optional<double> hours, bool lidToo, Done done)
{
    // The inner stop is silent in lid-closed mode; whether it spoke decides whether a failure
    // below still has to announce the off state.
    const bool wasOn = isOn_;
    quiet_ = lidToo;
    stop();
    quiet_ = false;
    lidToo_ = lidToo;
    const bool announcedOff = wasOn && !lidToo;

    const quint64 generation = ++generation_;
    QPointer<KeepAwake> self(this);
    inhibitor_->inhibit(QStringLiteral("Kestrove"), QStringLiteral("Kestrove keep awake"),
                        [this, self, generation, hours, announcedOff,
                         done = std::move(done)](std::optional<platform::IdleInhibitor::Token> token) {
                            if (!self) return;
                            if (generation != generation_) {
                                // Overtaken by a stop or another start while the desktop answered.
                                if (token) inhibitor_->release(*token);
                                if (done) done(false);
                                return;
                            }
                            if (!token) {
                                if (!announcedOff) announce();
                                if (done) done(false);
                                return;
                            }
                            token_ = *token;
                            isOn_ = true;
                            if (hours) {
                                until_ = QDateTime::currentDateTime().addMSecs(qRound64(*hours * 3600.0 * 1000.0));
                                endIfDue();
                            }
                            announce();
                            if (done) done(true);
                        });
}

void KeepAwake::endIfDue()
{
    if (!until_) return;
    const qint64 left = QDateTime::currentDateTime().msecsTo(*until_);
    if (left <= 0) {
        stop();
        return;
    }
    // The timer's clock stands still while the computer is suspended by hand, the wall clock
    // doesn't: the end time is looked at again every minute, so a period that ran out during a
    // suspend ends soon after the wake-up rather than hours late.
    timer_.start(std::chrono::milliseconds(std::min<qint64>(left, 60000)));
}

void KeepAwake::stop()
{
    timer_.stop();
    until_.reset();
    ++generation_;
    if (!isOn_) return;
    inhibitor_->release(token_);
    token_ = 0;
    isOn_ = false;
    announce();
}

QString KeepAwake::statusText() const
{
    if (!isOn_) return localize("Keep awake is off");
    if (lidToo_) return localize("Awake, even with the lid closed");
    if (!until_) return localize("Awake until you turn it off");
    return format(localize("Awake until %@"), awakeEndTime(*until_));
}

void KeepAwake::announce()
{
    if (!quiet_) Q_EMIT changed();
}

QString awakeEndTime(const QDateTime& until)
{
    const QLocale locale(turkishUI() ? QStringLiteral("tr_TR") : QStringLiteral("en_GB"));
    return locale.toString(until.time(), QLocale::ShortFormat);
}

} // namespace kestrove
