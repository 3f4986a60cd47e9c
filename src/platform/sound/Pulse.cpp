/*
 * Reads and sets the mute switch of the default sink by making libpulse's asynchronous calls look
 * synchronous. Each call builds a Session, which connects, looks up the default sink's name and
 * then sends its request for that name. Replies arrive in callbacks that run only while step turns
 * the loop, and they write into the waiting function's locals through the out pointer. Connecting
 * and all requests of one Session share a single two-second deadline.
 */
#include "platform/sound/Pulse.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <chrono>
#include <string>

namespace kestrove::platform {

namespace {

using Clock = std::chrono::steady_clock;

// One short conversation with the sound server on a private main loop, bounded in time.
class Session {
public:
    Session() : loop_(pa_mainloop_new()), deadline_(Clock::now() + std::chrono::seconds(2))
    {
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Kestrove");
        // Without autospawn, asking about the mute switch never starts a sound server. An early
        // return leaves ready_ false, and the destructor still releases what was made.
        if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
        while (step()) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) {
                ready_ = true;
                return;
            }
            // The states on the way to ready count as good; failed and terminated don't, so a
            // refused connection ends here before the deadline.
            if (!PA_CONTEXT_IS_GOOD(state)) return;
        }
    }
    ~Session()
    {
        // The context goes before the loop, because it works through that loop's API.
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_mainloop_free(loop_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ready() const { return ready_; }
    pa_context* context() const { return context_; }

    // Runs the loop until the operation is done; false when it failed or time ran out.
    bool wait(pa_operation* operation)
    {
        if (!operation) return false;
        bool done = false;
        while (step()) {
            if (pa_operation_get_state(operation) != PA_OPERATION_RUNNING) {
                // A cancelled operation also stops running, as when the connection drops, and
                // counts as failure.
                done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
                break;
            }
        }
        pa_operation_unref(operation);
        return done;
    }

    std::optional<std::string> defaultSink()
    {
        std::optional<std::string> name;
        auto onInfo = [](pa_context*, const pa_server_info* info, void* out) {
            // The info is valid only during the callback, so the name is copied out.
            if (info && info->default_sink_name && *info->default_sink_name)
                *static_cast<std::optional<std::string>*>(out) = std::string(info->default_sink_name);
        };
        if (!wait(pa_context_get_server_info(context_, onInfo, &name))) return std::nullopt;
        return name;
    }

private:
    // One turn of the loop that waits no longer than the deadline allows.
    bool step()
    {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - Clock::now()).count();
        if (left <= 0) return false;
        // The timeout is in microseconds, capped at a tenth of a second: with 1.5 s left one turn
        // waits at most 100 ms, with 30 ms left at most 30 ms.
        if (pa_mainloop_prepare(loop_, int(std::min<long long>(left, 100000))) < 0) return false;
        if (pa_mainloop_poll(loop_) < 0) return false;
        return pa_mainloop_dispatch(loop_) >= 0;
    }

    pa_mainloop* loop_;
    pa_context* context_ = nullptr;
    Clock::time_point deadline_;
    bool ready_ = false;
};

class PulseOutput final : public AudioOutput {
public:
    std::optional<bool> muted() override
    {
        Session session;
        if (!session.ready()) return std::nullopt;
        const auto sink = session.defaultSink();
        if (!sink) return std::nullopt;
        std::optional<bool> mute;
        auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* out) {
            // A list reply ends with a call that has eol set and no info, which must not touch the
            // result.
            if (eol == 0 && info) *static_cast<std::optional<bool>*>(out) = info->mute != 0;
        };
        if (!session.wait(pa_context_get_sink_info_by_name(session.context(), sink->c_str(), onSink, &mute)))
            return std::nullopt;
        return mute;
    }

    bool setMuted(bool flag) override
    {
        Session session;
        if (!session.ready()) return false;
        const auto sink = session.defaultSink();
        if (!sink) return false;
        bool ok = false;
        // A finished operation only means that the server answered; success tells whether it
        // agreed, so both are needed.
        auto onDone = [](pa_context*, int success, void* out) { *static_cast<bool*>(out) = success != 0; };
        return session.wait(
                   pa_context_set_sink_mute_by_name(session.context(), sink->c_str(), flag ? 1 : 0, onDone, &ok)) &&
               ok;
    }
};

} // namespace

std::unique_ptr<AudioOutput> makeAudioOutput()
{
    return std::make_unique<PulseOutput>();
}

} // namespace kestrove::platform
