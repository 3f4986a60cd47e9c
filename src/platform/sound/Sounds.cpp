#include "platform/sound/Sounds.h"

#include <canberra.h>

#include <cmath>

namespace kestrove::platform {

QString themeName(Sound sound)
{
    switch (sound) {
    case Sound::hoverSoft: return QStringLiteral("audio-volume-change");
    case Sound::hoverTick: return QStringLiteral("bell");
    case Sound::hoverDrop: return QStringLiteral("message");
    case Sound::done: return QStringLiteral("complete");
    }
    return {};
}

namespace {

class CanberraSounds final : public Sounds {
public:
    CanberraSounds()
    {
        if (ca_context_create(&context_) != CA_SUCCESS) {
            context_ = nullptr;
            return;
        }
        ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Kestrove", CA_PROP_APPLICATION_ID, "kestrove",
                                nullptr);
    }
    ~CanberraSounds() override
    {
        if (context_) ca_context_destroy(context_);
    }
    CanberraSounds(const CanberraSounds&) = delete;
    CanberraSounds& operator=(const CanberraSounds&) = delete;

    void play(Sound sound, double volume) override
    {
        if (!context_ || !(volume > 0)) return;
        // libcanberra takes the volume in decibels, written with a point whatever the locale.
        const QByteArray decibels = QByteArray::number(20.0 * std::log10(volume > 1 ? 1.0 : volume), 'f', 2);
        const QByteArray name = themeName(sound).toUtf8();
        // Id 0 for all: a later sound never cancels one still playing. Failures (no such
        // sound, no sound server) are ignored on purpose: a missing sound is not worth a word.
        ca_context_play(context_, 0, CA_PROP_EVENT_ID, name.constData(), CA_PROP_CANBERRA_VOLUME, decibels.constData(),
                        CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
    }

private:
    ca_context* context_ = nullptr;
};

} // namespace

Sounds& systemSounds()
{
    static CanberraSounds sounds;
    return sounds;
}

} // namespace kestrove::platform
