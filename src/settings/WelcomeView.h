#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace kestrove {

class BindingLines;
struct Prefs;

// The first-run page: what the app does, the two gestures with the keys the user has set, and
// the promise that originals stay as they are. Where the compositor fires the dials (a Wayland
// session of KDE Plasma, sway or Hyprland) the keys are its chords, said why, with the lines
// to add to its configuration where the user must add them.
class WelcomeView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 440;

    WelcomeView(const Prefs& prefs, std::function<void()> close, QWidget* parent = nullptr);
    QPushButton* gotIt() const { return gotIt_; }
    // The signs of the two gesture rows, as shown.
    QString fileKeySign() const { return fileKeySign_; }
    QString quickKeysSign() const { return quickKeysSign_; }
    // None on X11.
    QLabel* waylandNote() const { return note_; }
    BindingLines* bindingLines() const { return lines_; }

    // As tall as the wrapped texts need at the view's width: a window sized to the plain hint
    // would cut them.
    QSize sizeHint() const override;

private:
    QPushButton* gotIt_;
    QLabel* note_ = nullptr;
    BindingLines* lines_ = nullptr;
    QString fileKeySign_;
    QString quickKeysSign_;
};

} // namespace kestrove
