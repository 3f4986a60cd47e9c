#pragma once

#include <QWidget>

class QPushButton;

namespace kestrove {

class Settings;
class SettingsPorts;
class ClipHistory;
class Choice;
class Group_;
class Row;
class Switch;

// Asks for the results folder; a chosen folder is stored, then the place becomes that folder
// (two changes, in that order). Cancelled: nothing changes.
void chooseSaveFolder(Settings& settings, SettingsPorts& ports, QWidget* parent);

// The Saving tab: where results go, what happens when a job is done, the clipboard history.
class SavingPane final : public QWidget {
    Q_OBJECT
public:
    // `clips` may be none while the app has no clipboard history; its group is then left out.
    SavingPane(Settings& settings, SettingsPorts& ports, ClipHistory* clips, QWidget* parent = nullptr);

    void refresh();

    Choice* placeChoice() const { return place_; }
    Row* folderRow() const { return folderRow_; }
    QPushButton* changeButton() const { return change_; }
    Switch* revealSwitch() const { return reveal_; }
    Switch* soundSwitch() const { return sound_; }
    Switch* clipboardSwitch() const { return clipsOn_; }
    Row* clipsRow() const { return clipsRow_; }
    QPushButton* clearButton() const { return clear_; }

private:
    Settings& settings_;
    SettingsPorts& ports_;
    ClipHistory* clips_;
    Choice* place_;
    QWidget* folderDivider_;
    Row* folderRow_;
    QPushButton* change_;
    Switch* reveal_;
    Switch* sound_;
    Switch* clipsOn_ = nullptr;
    Row* clipsRow_ = nullptr;
    QPushButton* clear_ = nullptr;
};

} // namespace kestrove
