#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace kestrove {

struct Prefs;

// The first-run page: what the app does, the two gestures with the keys the user has set, and
// the promise that originals stay as they are.
class WelcomeView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 440;

    WelcomeView(const Prefs& prefs, std::function<void()> close, QWidget* parent = nullptr);
    QPushButton* gotIt() const { return gotIt_; }
    // The signs of the two gesture rows, as shown.
    QString fileKeySign() const { return fileKeySign_; }
    QString quickKeysSign() const { return quickKeysSign_; }

private:
    QPushButton* gotIt_;
    QString fileKeySign_;
    QString quickKeysSign_;
};

} // namespace kestrove
