#pragma once

#include "core/HotKey.h"
#include "core/Prefs.h"
#include "platform/wayland/Session.h"

#include <QPushButton>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;

namespace kestrove {

class BindingLines;
class Settings;
class SettingsPorts;
class Group_;
class Row;

// What a key press means to the recorder.
struct RecordedPress {
    enum class Verdict { ignore, cancel, refuse, accept };
    Verdict verdict = Verdict::ignore;
    std::optional<HotKey> key; // for accept
};

// Reads one key press for the recorder. A lone modifier key is ignored (the combination is
// still being held); Esc alone cancels; F1 to F35 are taken alone or with any modifiers; any
// other key needs Ctrl, Alt or Super (Shift alone is not enough), else it is refused.
// `code` is the stored key code of the key's position, none for a key the table lacks.
RecordedPress readPress(std::optional<quint16> code, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);

// The stored code of a key event: from the key's position on an X server (its native scan
// code), else from what the key is, for platforms that report no position.
std::optional<quint16> storedKeyCode(quint32 nativeScanCode, int qtKey);

// One shortcut: a button that shows it and records the next combination pressed, with a grab
// of the keyboard of its own, and a button that clears it.
class Recorder final : public QWidget {
    Q_OBJECT
public:
    explicit Recorder(QWidget* parent = nullptr);
    ~Recorder() override;

    void setKey(const std::optional<HotKey>& key);
    bool recording() const { return recording_; }
    void startRecording();
    void stopRecording();
    QPushButton* button() const { return button_; }
    QPushButton* deleteButton() const { return delete_; }

Q_SIGNALS:
    void recorded(const HotKey& key);
    void cleared();
    void recordingChanged(bool recording);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void show();

    QPushButton* button_;
    QPushButton* delete_;
    std::optional<HotKey> key_;
    bool recording_ = false;
};

// The Keys tab: the keys held for the quick dial, the key that opens the file dial during a
// drag, and the four global shortcuts. On a Wayland desktop where the compositor fires the
// dials, also the chords that do it there, with the lines to add to its configuration.
class KeysPane final : public QWidget {
    Q_OBJECT
public:
    KeysPane(Settings& settings, SettingsPorts& ports, QWidget* parent = nullptr);

    // Stores the shortcut of an action, or clears it with none; refuses one another action
    // has and says so in the group's note. One another program holds is stored: the shell's
    // registration finds it taken, and its row says so.
    void setShortcut(HotAction action, const std::optional<HotKey>& key);
    // Shows the settings again.
    void refresh();

    Recorder* recorder(HotAction action) const;
    QComboBox* quickKeysPicker() const { return quickKeys_; }
    QComboBox* fileKeyPicker() const { return fileKey_; }
    Group_* shortcutsGroup() const { return shortcuts_; }
    Group_* fileKeyGroup() const { return fileGroup_; }
    Row* shortcutRow(HotAction action) const;
    // None where nothing changes under the session (X11).
    Group_* waylandGroup() const { return waylandGroup_; }
    QLabel* fileChordLabel() const { return fileChord_; }
    QLabel* quickChordLabel() const { return quickChord_; }
    // None where the app registers the chords itself (KDE Plasma).
    BindingLines* bindingLines() const { return lines_; }
    const std::optional<QString>& clash() const { return clash_; }

private:
    Settings& settings_;
    SettingsPorts& ports_;
    QComboBox* quickKeys_;
    QComboBox* fileKey_;
    Group_* fileGroup_;
    Group_* shortcuts_;
    platform::Session session_;
    Group_* waylandGroup_ = nullptr;
    QLabel* fileChord_ = nullptr;
    QLabel* quickChord_ = nullptr;
    BindingLines* lines_ = nullptr;
    QList<Row*> rows_;
    QList<Recorder*> recorders_;
    std::optional<QString> clash_;
};

} // namespace kestrove
