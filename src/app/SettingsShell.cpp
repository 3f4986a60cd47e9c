/*
 * Connects the settings window to the running shell. ShellSettingsPorts passes requests on to the
 * dispatch and the hot keys and keeps only whether they are paused. ShellClipHistory holds no
 * state of its own: it asks the store on every call and passes the store's signals on as its own
 * `changed`.
 */
#include "app/SettingsShell.h"

#include "app/Dispatch.h"
#include "app/HotKeyCenter.h"
#include "app/HoverSound.h"
#include "clipboard/ClipStore.h"
#include "core/DialAppearance.h"
#include "core/Settings.h"
#include "platform/sound/Sounds.h"

namespace kestrove {

ShellSettingsPorts::ShellSettingsPorts(HotKeyCenter& hotKeys, Dispatch& dispatch)
    : hotKeys_(hotKeys), dispatch_(dispatch)
{}

QList<HotAction> ShellSettingsPorts::takenKeys() const
{
    return dispatch_.takenKeys();
}

void ShellSettingsPorts::pauseHotKeys(bool paused)
{
    // Pauses aren't counted: after two in a row, one resume registers the keys again.
    if (paused == paused_) return;
    paused_ = paused;
    if (paused) {
        hotKeys_.unregisterAll();
        return;
    }
    // Registered again from the settings as they are now, which also renews the refusals.
    const Prefs& prefs =
        dispatch_.services().settings ? dispatch_.services().settings->prefs() : Settings::shared().prefs();
    dispatch_.applySettings(prefs, std::nullopt);
}

void ShellSettingsPorts::playHoverSound(HoverSound sound)
{
    // The namespace is needed: the bare name would find this method instead of the free function.
    kestrove::playHoverSound(sound, platform::systemSounds());
}

std::optional<QString> ShellSettingsPorts::chooseFolder(QWidget* parent)
{
    return askForFolder(parent);
}

ShellClipHistory::ShellClipHistory(ClipStore& store, QObject* parent) : ClipHistory(parent), store_(store)
{
    connect(&store_, &ClipStore::clipsChanged, this, &ClipHistory::changed);
    connect(&store_, &ClipStore::isOnChanged, this, &ClipHistory::changed);
}

bool ShellClipHistory::isOn() const
{
    return store_.isOn();
}

void ShellClipHistory::setOn(bool on)
{
    // The same switching as the clipboard view's: what is on the clipboard now is never kept.
    store_.setOn(on);
    store_.refreshAccess();
}

int ShellClipHistory::count() const
{
    return int(store_.clips().size());
}

int ShellClipHistory::starredCount() const
{
    // Counted anew on each call, so it can't drift from the store.
    int starred = 0;
    for (const Clip& clip : store_.clips()) starred += clip.starred ? 1 : 0;
    return starred;
}

void ShellClipHistory::clearAllButStarred()
{
    store_.clearAllButStarred();
}

} // namespace kestrove
