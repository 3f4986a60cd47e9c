/*
 * Shows the key settings and records shortcuts. While a Recorder listens it grabs the keyboard; a
 * press goes through storedKeyCode() and readPress(), and an accepted one is emitted to KeysPane,
 * which checks it against the other actions in setShortcut() and stores it in Settings. When
 * recording starts or stops, the pane tells the ports whether the hot keys must pause. Rows,
 * recorders and combo boxes are filled in the order of allCases() but indexed by enum value, so
 * that order has to match the values, counted from 0.
 */
#include "settings/KeysPane.h"

#include "core/Format.h"
#include "core/KeyCodes.h"
#include "core/Modifiers.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/desktop/Icons.h"
#include "platform/x11/KeyPositions.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsPorts.h"
#include "settings/WaylandKeys.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrove {

namespace {

// In the numbering that storedKeyCode() returns, not Qt's key values.
constexpr quint16 escapeCode = 0x35;

// Holding Ctrl before K sends a press for Ctrl itself. Such presses are ignored by readPress(), so
// recording goes on until the real key comes.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock: return true;
    default: return false;
    }
}

// Flags Qt reports beyond these four, such as the keypad one, are dropped, so they can't make two
// equal combinations differ. Ctrl+Shift gives control | shift.
quint64 storedFlags(Qt::KeyboardModifiers m)
{
    quint64 flags = 0;
    if (m & Qt::ShiftModifier) flags |= modifier::shift;
    if (m & Qt::ControlModifier) flags |= modifier::control;
    if (m & Qt::AltModifier) flags |= modifier::option;
    if (m & Qt::MetaModifier) flags |= modifier::command;
    return flags;
}

int functionKeyNumber(int qtKey)
{
    // Qt numbers F1 to F35 without gaps, so F5 gives 5; 0 means no function key, which the callers
    // test as false.
    return qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35 ? qtKey - Qt::Key_F1 + 1 : 0;
}

// Keys that type nothing on their own, by the name the key table gives them.
const char* nameOfQtKey(int qtKey)
{
    // The strings must match the key table's names exactly, because storedKeyCode() compares them
    // whole.
    switch (qtKey) {
    case Qt::Key_Escape: return "Esc";
    case Qt::Key_Return: return "Return";
    case Qt::Key_Enter: return "Return";
    case Qt::Key_Tab:
    // Shift+Tab arrives from Qt as Backtab, though it is the same key.
    case Qt::Key_Backtab: return "Tab";
    case Qt::Key_Space: return "Space";
    case Qt::Key_Backspace: return "Backspace";
    case Qt::Key_Delete: return "Delete";
    case Qt::Key_Left: return "Left";
    case Qt::Key_Right: return "Right";
    case Qt::Key_Up: return "Up";
    case Qt::Key_Down: return "Down";
    case Qt::Key_Home: return "Home";
    case Qt::Key_End: return "End";
    case Qt::Key_PageUp: return "Page Up";
    case Qt::Key_PageDown: return "Page Down";
    default: return nullptr;
    }
}

} // namespace

// Tries the physical key first, as a scan code doesn't depend on the keyboard layout, and falls
// back to looking up a name made from the Qt key: Key_F5 becomes F5 and Key_A becomes A. A name
// that isn't in the table gives no code, and readPress() refuses a key without one.
std::optional<quint16> storedKeyCode(quint32 nativeScanCode, int qtKey)
{
    // Checked before the cast to quint8, which would turn 300 into 44. Zero means there is no scan
    // code to look up.
    if (nativeScanCode > 0 && nativeScanCode < 256) {
        if (auto code = platform::keyCodeOfX11(quint8(nativeScanCode))) return code;
    }
    QString name;
    if (const int f = functionKeyNumber(qtKey))
        name = QStringLiteral("F%1").arg(f);
    else if (const char* n = nameOfQtKey(qtKey))
        name = QString::fromLatin1(n);
    else if (qtKey > 0 && qtKey < 0x7f)
        name = QString(QChar(qtKey)).toUpper();
    if (name.isEmpty()) return std::nullopt;
    for (const KeyCode& k : keyCodes()) {
        if (name == QLatin1String(k.name)) return k.code;
    }
    return std::nullopt;
}

// The order of the tests matters: lone modifiers are sorted out first, then Esc by itself cancels,
// so Ctrl+Esc can still be recorded. A plain letter, or one with just Shift, is refused, since as
// a global shortcut it would get in the way of typing. F5 alone or Ctrl+K passes if it has a code.
RecordedPress readPress(std::optional<quint16> code, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    using V = RecordedPress::Verdict;
    if (isModifierKey(qtKey)) return {V::ignore, std::nullopt};
    const quint64 flags = storedFlags(modifiers);
    if (code == escapeCode && flags == 0) return {V::cancel, std::nullopt};
    const int f = functionKeyNumber(qtKey);
    const bool commandHeld = flags & (modifier::control | modifier::option | modifier::command);
    // A key with no place on the keyboard table could never be grabbed again.
    if (!code || (!f && !commandHeld)) return {V::refuse, std::nullopt};
    KeyPress press;
    press.code = *code;
    press.functionKey = f;
    press.characters = text;
    return {V::accept, HotKey(*code, flags, HotKey::keyLabel(press))};
}

// ---- Recorder

Recorder::Recorder(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("record"));
    button_->setMinimumWidth(110);
    delete_ = new QPushButton(this);
    delete_->setObjectName(QStringLiteral("delete"));
    delete_->setFlat(true);
    delete_->setIcon(QIcon(platform::symbolPixmap(QStringLiteral("xmark.circle.fill"), 16, QColor(255, 255, 255, 150),
                                                  devicePixelRatioF())));
    delete_->setAccessibleName(localize("Delete"));
    delete_->setToolTip(localize("Delete"));
    delete_->setFixedSize(24, 24);
    layout->addWidget(button_);
    layout->addWidget(delete_);
    setFocusPolicy(Qt::StrongFocus);
    // A second click while listening ends the recording and leaves the shortcut as it was.
    connect(button_, &QPushButton::clicked, this, [this] { recording_ ? stopRecording() : startRecording(); });
    // The recorder's own key_ isn't touched here: the pane removes the stored shortcut and hands
    // the result back through setKey().
    connect(delete_, &QPushButton::clicked, this, &Recorder::cleared);
    show();
}

Recorder::~Recorder()
{
    if (recording_) releaseKeyboard();
}

void Recorder::setKey(const std::optional<HotKey>& key)
{
    key_ = key;
    show();
}

// Hides QWidget's show() by name: called on a Recorder, this updates the caption and the delete
// button and doesn't make the recorder itself visible.
void Recorder::show()
{
    button_->setText(recording_ ? localize("Press keys…") : key_ ? key_->label : localize("Add"));
    delete_->setVisible(key_.has_value() && !recording_);
}

void Recorder::startRecording()
{
    if (recording_) return;
    // The flag is set before the signal goes out, because the pane's handler asks the recorders
    // which of them are recording.
    recording_ = true;
    // A grab of its own: every key goes here, even a combination another program has grabbed.
    setFocus(Qt::OtherFocusReason);
    grabKeyboard();
    show();
    Q_EMIT recordingChanged(true);
}

void Recorder::stopRecording()
{
    // Idle recorders get this call too, when they are hidden or another one starts; the guard
    // keeps them from sending recordingChanged.
    if (!recording_) return;
    recording_ = false;
    releaseKeyboard();
    show();
    Q_EMIT recordingChanged(false);
}

void Recorder::keyPressEvent(QKeyEvent* event)
{
    if (!recording_) return QWidget::keyPressEvent(event);
    recordKey(event);
}

void Recorder::recordKey(QKeyEvent* event)
{
    // Accepted even if the press is then ignored or refused, so that the key doesn't travel on to
    // a parent widget, where Esc could have another effect.
    event->accept();
    // A refused key that is held down would otherwise beep again and again.
    if (event->isAutoRepeat()) return;
    const RecordedPress press = readPress(storedKeyCode(event->nativeScanCode(), event->key()), event->key(),
                                          event->modifiers(), event->text());
    switch (press.verdict) {
    case RecordedPress::Verdict::ignore: return;
    case RecordedPress::Verdict::cancel: stopRecording(); return;
    // Recording goes on after the beep, so the user can try another combination.
    case RecordedPress::Verdict::refuse: QApplication::beep(); return;
    case RecordedPress::Verdict::accept:
        // Stored while the app's own shortcuts are still let go; taking them again afterwards
        // registers the new one, and the row learns whether another program holds it.
        Q_EMIT recorded(*press.key);
        stopRecording();
        return;
    }
}

void Recorder::hideEvent(QHideEvent* event)
{
    // Without this, a pane hidden during recording would keep the keyboard grab and leave the hot
    // keys paused.
    stopRecording();
    QWidget::hideEvent(event);
}

// ---- KeysPane

KeysPane::KeysPane(Settings& settings, SettingsPorts& ports, QWidget* parent)
    : QWidget(parent), settings_(settings), ports_(ports), session_(platform::currentSession())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(new Heading(localize("Keys"), std::nullopt, this));

    auto* quick = new Group_(localize("Quick tools"), localize("Hold the keys, point at a tool, let go."), this);
    quickKeys_ = new QComboBox;
    for (QuickKeys k : allCases<QuickKeys>()) quickKeys_->addItem(title(k));
    quickKeys_->setAccessibleName(localize("Open by holding"));
    quick->add(new Row(localize("Open by holding"), std::nullopt, quickKeys_));
    layout->addWidget(quick);

    fileGroup_ = new Group_(localize("While dragging a file"), std::nullopt, this);
    fileKey_ = new QComboBox;
    for (FileKey k : allCases<FileKey>()) fileKey_->addItem(title(k));
    fileKey_->setAccessibleName(localize("Open the dial with"));
    fileGroup_->add(new Row(localize("Open the dial with"), std::nullopt, fileKey_));
    layout->addWidget(fileGroup_);

    // The group is made only if waylandKeys() gives a result now, and the binding lines only if
    // there are some. Later calls of refresh() fill these widgets but don't create them.
    if (const auto keys = waylandKeys(settings_.prefs(), session_)) {
        waylandGroup_ = new Group_(localize("On Wayland"), std::nullopt, this);
        fileChord_ = new QLabel;
        quickChord_ = new QLabel;
        waylandGroup_->add(new Row(localize("While dragging a file"), std::nullopt, fileChord_));
        waylandGroup_->add(new Row(localize("Quick tools"), std::nullopt, quickChord_));
        if (!keys->bindingLines.isEmpty()) {
            lines_ = new BindingLines;
            waylandGroup_->add(lines_);
        }
        layout->addWidget(waylandGroup_);
    }

    shortcuts_ = new Group_(localize("Shortcuts"), std::nullopt, this);
    for (HotAction action : allCases<HotAction>()) {
        auto* recorder = new Recorder;
        recorder->setObjectName(caseName(action));
        auto* row = new Row(title(action), std::nullopt, recorder);
        shortcuts_->add(row);
        rows_ << row;
        recorders_ << recorder;
        connect(recorder, &Recorder::recorded, this, [this, action](const HotKey& key) { setShortcut(action, key); });
        connect(recorder, &Recorder::cleared, this, [this, action] { setShortcut(action, std::nullopt); });
        connect(recorder, &Recorder::recordingChanged, this, [this, recorder](bool on) {
            // One recorder at a time: starting one ends the others.
            if (on)
                for (Recorder* other : recorders_)
                    if (other != recorder) other->stopRecording();
            bool any = false;
            // When one recorder takes over from another, the one that stops also gets here. The
            // new one already counts as recording, so the hot keys stay paused throughout.
            for (Recorder* r : recorders_) any = any || r->recording();
            ports_.pauseHotKeys(any);
            if (!any) refresh(); // the shell's new refusals
        });
    }
    layout->addWidget(shortcuts_);

    // The activated signal comes from the user's choice and not from setCurrentIndex(), so
    // refresh() can set the box without saving again.
    connect(quickKeys_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        Prefs p = settings_.prefs();
        p.quickKeys = allCases<QuickKeys>()[std::size_t(i)];
        settings_.setPrefs(p);
    });
    connect(fileKey_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        Prefs p = settings_.prefs();
        p.fileKey = allCases<FileKey>()[std::size_t(i)];
        settings_.setPrefs(p);
    });
    connect(&settings_, &Settings::changed, this, [this] { refresh(); });
    refresh();
}

Recorder* KeysPane::recorder(HotAction action) const
{
    return recorders_.at(qsizetype(action));
}

Row* KeysPane::shortcutRow(HotAction action) const
{
    return rows_.at(qsizetype(action));
}

// A clash stores nothing: the old shortcut stays, and clash_ is shown as the note until the next
// call. Two shortcuts clash when code and flags agree, whatever their labels. Clearing can't
// clash, and recording an action's own shortcut again passes because that action is skipped.
void KeysPane::setShortcut(HotAction action, const std::optional<HotKey>& key)
{
    clash_.reset();
    const Prefs& now = settings_.prefs();
    if (key) {
        for (HotAction other : allCases<HotAction>()) {
            if (other == action) continue;
            const auto held = now.hotKeys.constFind(caseName(other));
            if (held != now.hotKeys.constEnd() && held->code == key->code && held->flags == key->flags) {
                clash_ = format(localize("%@ is already used for %@."), key->label, title(other));
                break;
            }
        }
    }
    if (!clash_) {
        Prefs p = now;
        if (key)
            p.hotKeys.insert(caseName(action), *key);
        else
            p.hotKeys.remove(caseName(action));
        settings_.setPrefs(p);
    }
    // After a clash the settings haven't changed, so no signal would bring up the note or put the
    // recorder's old key back.
    refresh();
}

void KeysPane::refresh()
{
    const Prefs& p = settings_.prefs();
    quickKeys_->setCurrentIndex(int(p.quickKeys));
    fileKey_->setCurrentIndex(int(p.fileKey));
    fileGroup_->setNote(
        p.fileKey == FileKey::option
            ? std::nullopt
            : std::optional(localize("In the file manager this key may also change what a normal drop does.")));
    if (const auto keys = waylandKeys(p, session_); keys && waylandGroup_) {
        fileChord_->setText(keys->fileDial.label());
        quickChord_->setText(keys->quickDial ? keys->quickDial->label() : localize("Off"));
        waylandGroup_->setNote(waylandKeysNote(*keys));
        if (lines_) lines_->setLines(keys->bindingLines);
    }
    shortcuts_->setNote(clash_.value_or(localize("They work in every app. Press Esc to stop recording.")));
    const QList<HotAction> taken = ports_.takenKeys();
    for (HotAction action : allCases<HotAction>()) {
        const auto key = p.hotKeys.constFind(caseName(action));
        const bool stored = key != p.hotKeys.constEnd();
        recorders_[qsizetype(action)]->setKey(stored ? std::optional(*key) : std::nullopt);
        // A refusal is reported just for an action that has a shortcut stored, so a cleared one
        // shows no warning even if the ports still list it.
        rows_[qsizetype(action)]->setDetail(stored && taken.contains(action)
                                                ? std::optional(localize("Another app already uses this."))
                                                : std::nullopt);
    }
}

} // namespace kestrove
