#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace kestrove {

class Settings;
class Updater;
class Group_;
class Row;
class Switch;
class Choice;

// Opening at login, as the App tab switches it: whether it is on, and turning it on or off
// (false and the reason when it couldn't be done).
struct LoginItem {
    std::function<bool()> isOn;
    std::function<bool(bool on, QString* error)> set;
    static LoginItem autostart(); // the desktop's autostart entry for the running program
};

// The App tab: opening at login, the tray icon, the language, updates, online music, and a
// last word on what the app keeps to itself.
class AppPane final : public QWidget {
    Q_OBJECT
public:
    AppPane(Settings& settings, Updater& updater, LoginItem login = LoginItem::autostart(), QWidget* parent = nullptr);

    // The text of the update row for the updater's state now.
    QString statusText() const;
    void setOpenAtLogin(bool on);

    Switch* loginSwitch() const { return login_; }
    Switch* trayIconSwitch() const { return tray_; }
    Choice* languageChoice() const { return language_; }
    Switch* updatesSwitch() const { return updates_; }
    Switch* musicSwitch() const { return music_; }
    QPushButton* updateButton() const { return update_; }
    Row* statusRow() const { return status_; }
    Group_* generalGroup() const { return general_; }
    Group_* languageGroup() const { return languageGroup_; }
    Group_* musicGroup() const { return musicGroup_; }

private:
    void refresh();

    Settings& settings_;
    Updater& updater_;
    LoginItem loginItem_;
    std::optional<QString> problem_;
    Group_* general_;
    Switch* login_;
    Switch* tray_;
    Group_* languageGroup_;
    Choice* language_;
    Switch* updates_;
    Row* status_;
    QPushButton* update_;
    Group_* musicGroup_;
    Switch* music_;
};

} // namespace kestrove
