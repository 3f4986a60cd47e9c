/*
 * Works out which chords open the dials on a Wayland desktop and tells the user what is left to do
 * for them. waylandKeys turns the preferences and the session into one value, whose bindingLines
 * stays empty on KDE Plasma, holds a shell command on GNOME and configuration lines on sway and
 * Hyprland. waylandKeysNote picks its text from the session and from whether bindingLines is
 * empty, so it relies on a value filled that way. BindingLines shows such lines and copies them to
 * the clipboard.
 */
#include "settings/WaylandKeys.h"

#include "core/Format.h"
#include "core/Modifiers.h"
#include "core/Texts.h"
#include "platform/wayland/Bindings.h"
#include "platform/wayland/GnomeExtension.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrove {

// keyChord passes the flags on unchanged, so both sets of bits must agree; if one changes, the
// build stops here instead of binding the wrong modifiers.
static_assert(platform::chordmod::shift == modifier::shift && platform::chordmod::control == modifier::control &&
              platform::chordmod::option == modifier::option && platform::chordmod::command == modifier::command);

namespace {

platform::KeyChord keyChord(const Chord& chord)
{
    return {chord.flags, chord.key};
}

} // namespace

std::optional<WaylandKeys> waylandKeys(const Prefs& prefs, platform::Session session)
{
    using platform::Session;
    // Past this check, a session that is none of KWin, GNOME and sway is treated as Hyprland, so
    // one newly accepted by isWlroots would get Hyprland's lines.
    if (session != Session::kwin && session != Session::gnome && !platform::isWlroots(session)) return std::nullopt;
    WaylandKeys keys;
    keys.session = session;
    keys.fileDial = fileDialChord(prefs.fileKey);
    keys.quickDial = quickDialChord(prefs.quickKeys);
    keys.fileKey = title(prefs.fileKey);
    if (session == Session::kwin) {
        keys.desktopName = QStringLiteral("KDE Plasma");
        return keys;
    }
    if (session == Session::gnome) {
        // GNOME Shell takes up a new extension only at login and runs it only once turned on;
        // this command is the one step the user can't be spared.
        keys.desktopName = QStringLiteral("GNOME");
        keys.bindingLines =
            QStringLiteral("gnome-extensions enable ") + QString::fromLatin1(platform::kGnomeExtensionUuid);
        return keys;
    }
    const bool sway = session == Session::sway;
    keys.desktopName = sway ? QStringLiteral("sway") : QStringLiteral("Hyprland");
    const auto line = [sway](const Chord& chord, platform::DialTrigger::Dial dial) {
        return sway ? platform::swayBinding(keyChord(chord), dial) : platform::hyprlandBinding(keyChord(chord), dial);
    };
    // The file dial has a line in every case, the quick dial only when its chord is set: two lines
    // joined by one newline, or a single line without one.
    QStringList lines{line(keys.fileDial, platform::DialTrigger::Dial::files)};
    if (keys.quickDial) lines << line(*keys.quickDial, platform::DialTrigger::Dial::tools);
    keys.bindingLines = lines.join(u'\n');
    return keys;
}

// GNOME is handled first because its bindingLines holds a command, which the last return would
// present as configuration lines.
QString waylandKeysNote(const WaylandKeys& keys)
{
    // GNOME 46 and later show the extension the drag itself, so there the file key held alone
    // does, as on X11.
    if (keys.session == platform::Session::gnome)
        return localize("Kestrove's GNOME Shell extension opens the dials. Once only: log out and back in, then "
                        "turn on Kestrove in the Extensions app or run the command shown.") +
               u' ' +
               format(localize("On GNOME 43 to 45 press %@ while dragging; on GNOME 46 and later holding %@ is "
                               "enough."),
                      keys.fileDial.label(), keys.fileKey);
    const QString why = localize("Under Wayland a key held alone can't open a dial, so these keys do.");
    if (keys.bindingLines.isEmpty())
        return why + u' ' + format(localize("Kestrove gives them to %@ while it runs."), keys.desktopName);
    return why + u' ' + format(localize("Add these lines to your %@ configuration, then reload it."), keys.desktopName);
}

BindingLines::BindingLines(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("bindingLines"));
    // The selector names the frame alone; QLabel is a QFrame too, and a bare rule would give each
    // label inside its own border.
    frame->setStyleSheet(QStringLiteral("#bindingLines { background: palette(base); border: 1px solid palette(mid); "
                                        "border-radius: 6px; }"));
    frame->setAccessibleName(localize("Lines to copy"));
    box_ = new QVBoxLayout(frame);
    box_->setContentsMargins(10, 8, 10, 8);
    box_->setSpacing(8);
    layout->addWidget(frame);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    copy_ = new QPushButton(localize("Copy"), this);
    buttons->addWidget(copy_);
    layout->addLayout(buttons);
    // Reads lines_ at the click, so the copy is the text last set, blank lines included.
    connect(copy_, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(lines_);
        copy_->setText(localize("Copied"));
        // With the button as context, the timer's call is dropped if the button goes first.
        QTimer::singleShot(1500, copy_, [this] { copy_->setText(localize("Copy")); });
    });
}

void BindingLines::setLines(const QString& lines)
{
    // Unchanged text keeps its labels, and with them a selection the user has made.
    if (lines == lines_) return;
    lines_ = lines;
    // A deleted widget leaves its parent and layout by itself; the list must then be cleared, or
    // the next call would delete the same labels again.
    qDeleteAll(labels_);
    labels_.clear();
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // "a\n\nb" gives two labels, and empty text leaves the frame without any.
    for (const QString& line : lines.split(u'\n', Qt::SkipEmptyParts)) {
        auto* label = new QLabel(line);
        label->setFont(fixed);
        label->setWordWrap(true);
        // Keeps Qt from reading characters such as < in a line as markup.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        box_->addWidget(label);
        labels_ << label;
    }
}

} // namespace kestrove
