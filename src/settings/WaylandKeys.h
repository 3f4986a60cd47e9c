#pragma once

#include "core/Chords.h"
#include "core/Prefs.h"
#include "platform/wayland/Session.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrove {

// The dials' keys where the compositor fires them (KDE Plasma, sway, Hyprland, GNOME), as the
// Keys pane and the welcome window show them; none on X11 and on the Wayland desktops the app
// can't serve this way yet, where nothing changes.
struct WaylandKeys {
    platform::Session session = platform::Session::kwin;
    Chord fileDial;
    std::optional<Chord> quickDial;
    // The file key alone ("Alt"): held during a drag, it is enough on GNOME 46 and later.
    QString fileKey;
    // What the user copies to set the keys up: the lines for the compositor's configuration
    // (sway, Hyprland), or the command that turns on the app's GNOME Shell extension; empty
    // where the app registers the keys itself (KWin).
    QString bindingLines;
    // "sway", "Hyprland", "KDE Plasma", "GNOME".
    QString desktopName;
};

std::optional<WaylandKeys> waylandKeys(const Prefs& prefs, platform::Session session);

// What to do with them, for the Keys pane's note and the welcome window.
QString waylandKeysNote(const WaylandKeys& keys);

// The binding lines in a box to read, each wrapped where it must be, and a button that copies
// them as the lines they are.
class BindingLines final : public QWidget {
    Q_OBJECT
public:
    explicit BindingLines(QWidget* parent = nullptr);
    void setLines(const QString& lines);
    const QString& lines() const { return lines_; }
    QList<QLabel*> lineLabels() const { return labels_; }
    QPushButton* copyButton() const { return copy_; }

private:
    QString lines_;
    QVBoxLayout* box_;
    QList<QLabel*> labels_;
    QPushButton* copy_;
};

} // namespace kestrove
