#pragma once

#include "settings/SettingsPorts.h"

#include <memory>

namespace kestrove {

class ClipStore;
class Dispatch;
class HotKeyCenter;

// What the settings window gets of the shell: the refused shortcuts, letting go of the app's
// own while one is recorded, the hover sound and the folder dialog.
class ShellSettingsPorts final : public SettingsPorts {
public:
    ShellSettingsPorts(HotKeyCenter& hotKeys, Dispatch& dispatch);

    QList<HotAction> takenKeys() const override;
    void pauseHotKeys(bool paused) override;
    void playHoverSound(HoverSound sound) override;
    std::optional<QString> chooseFolder(QWidget* parent) override;

private:
    HotKeyCenter& hotKeys_;
    Dispatch& dispatch_;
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
