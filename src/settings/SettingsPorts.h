#pragma once

#include "core/HotKey.h"
#include "core/Prefs.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace kestrove {

// What the settings window needs of the app around it. The shell serves it; tests fake it.
class SettingsPorts {
public:
    virtual ~SettingsPorts() = default;

    // The actions whose shortcut the desktop refused at the shell's last registration.
    virtual QList<HotAction> takenKeys() const = 0;
    // While a shortcut is being recorded the app's own shortcuts are let go, or pressing one
    // would run its action instead of being recorded; false takes them again.
    virtual void pauseHotKeys(bool paused) = 0;
    virtual void playHoverSound(HoverSound sound) = 0;
    // Asks the user for a folder; none when the dialog is cancelled.
    virtual std::optional<QString> chooseFolder(QWidget* parent) = 0;
};

// The clipboard history as the Saving pane shows and switches it.
class ClipHistory : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isOn() const = 0;
    // Switches the history; copies made while it was off are never kept.
    virtual void setOn(bool on) = 0;
    virtual int count() const = 0; // every clip, starred ones included
    virtual int starredCount() const = 0;
    virtual void clearAllButStarred() = 0;

Q_SIGNALS:
    // The clips or the switch changed.
    void changed();
};

// The folder dialog of the Saving pane: folders only, new ones can be made. Blocks until the
// user confirms or cancels.
std::optional<QString> askForFolder(QWidget* parent);

} // namespace kestrove
