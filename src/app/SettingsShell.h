#pragma once

#include "settings/SettingsPorts.h"

#include <memory>

namespace kestrove {

class ClipStore;
class Dispatch;
class HotKeyCenter;

namespace platform {
class KeyGrabber;
}

// What the settings window gets of the shell: the refused shortcuts, letting go of the app's
// own while one is recorded, a look at whether another program holds a combination (a grab
// tried and given back at once), the hover sound and the folder dialog.
class ShellSettingsPorts final : public SettingsPorts {
public:
    // `probe` tries combinations; none (no X server) finds every combination free.
    ShellSettingsPorts(HotKeyCenter& hotKeys, Dispatch& dispatch, std::unique_ptr<platform::KeyGrabber> probe);
    ~ShellSettingsPorts() override;

    QList<HotAction> takenKeys() const override;
    void pauseHotKeys(bool paused) override;
    bool heldElsewhere(const HotKey& key) override;
    void playHoverSound(HoverSound sound) override;
    std::optional<QString> chooseFolder(QWidget* parent) override;

private:
    HotKeyCenter& hotKeys_;
    Dispatch& dispatch_;
    std::unique_ptr<platform::KeyGrabber> probe_;
    bool paused_ = false;
};

// The app's clipboard history as the Saving tab switches and clears it.
class ShellClipHistory final : public ClipHistory {
    Q_OBJECT
public:
    explicit ShellClipHistory(ClipStore& store, QObject* parent = nullptr);
    bool isOn() const override;
    void setOn(bool on) override;
    int count() const override;
    int starredCount() const override;
    void clearAllButStarred() override;

private:
    ClipStore& store_;
};

} // namespace kestrove
