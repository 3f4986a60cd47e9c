#include "app/SettingsShell.h"

#include "app/Dispatch.h"
#include "app/HotKeyCenter.h"
#include "core/DialAppearance.h"
#include "core/KeyCodes.h"
#include "core/Settings.h"
#include "platform/x11/HotKeys.h"

namespace kestrove {

ShellSettingsPorts::ShellSettingsPorts(HotKeyCenter& hotKeys, Dispatch& dispatch,
                                       std::unique_ptr<platform::KeyGrabber> probe)
    : hotKeys_(hotKeys), dispatch_(dispatch), probe_(std::move(probe))
{
}

ShellSettingsPorts::~ShellSettingsPorts() = default;

QList<HotAction> ShellSettingsPorts::takenKeys() const
{
    return dispatch_.takenKeys();
}

void ShellSettingsPorts::pauseHotKeys(bool paused)
{
    if (paused == paused_) return;
    paused_ = paused;
    if (paused) {
        hotKeys_.unregisterAll();
        return;
    }
    // Registered again from the settings as they are now, which also renews the refusals.
    const Prefs& prefs = dispatch_.services().settings ? dispatch_.services().settings->prefs() : Settings::shared().prefs();
    dispatch_.applySettings(prefs, std::nullopt);
}

bool ShellSettingsPorts::heldElsewhere(const HotKey& key)
{
    const std::optional<quint8> keycode = x11KeyCode(key.code);
    if (!probe_ || !keycode) return false;
    // A grab the desktop refuses is one another program holds; one it grants is given back.
    const bool free = probe_->grab(0, *keycode, key.flags);
    probe_->releaseAll();
    return !free;
}

void ShellSettingsPorts::playHoverSound(HoverSound sound)
{
    kestrove::playHoverSound(sound);
}

std::optional<QString> ShellSettingsPorts::chooseFolder(QWidget* parent)
{
    return askForFolder(parent);
}

} // namespace kestrove
