#pragma once

#include "core/SettingsStore.h"
#include "platform/files/Defaults.h"

namespace kestrove {

// The settings kept in a defaults file of the platform layer (the app's own, which every
// service that keeps defaults shares, so that none of them overwrites what another wrote).
class DefaultsStore final : public SettingsStore {
public:
    explicit DefaultsStore(platform::Defaults& defaults) : defaults_(defaults) {}
    QJsonValue value(const QString& key) const override { return defaults_.value(key); }
    void setValue(const QString& key, const QJsonValue& value) override { defaults_.setValue(key, value); }

private:
    platform::Defaults& defaults_;
};

} // namespace kestrove
