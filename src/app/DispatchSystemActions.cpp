// The system actions the shell carries out itself, and their cards.

#include "app/Dispatch.h"

#include "core/Format.h"
#include "core/Texts.h"
#include "tools/ToolError.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kestrove {

namespace {

using namespace std::chrono_literals;

// How long the dial takes to leave the screen; what reads the screen waits that long, or the
// dial is in the picture.
constexpr auto kDialGone = 300ms;

// Scales a component to 0...255 and rounds to the nearest whole number: 0.5 gives 127.5 and so
// 128, 1.2 is held at 1.0 and gives 255, and -0.1 gives 0. Clamping comes before scaling, so the
// result always fits two hex digits.
int colourByte(float component)
{
    // Components outside 0...1 (colours beyond sRGB) are held at the nearest edge.
    return static_cast<int>(std::lround(std::clamp(double(component), 0.0, 1.0) * 255.0));
}

} // namespace

void Dispatch::startKeepAwake(std::optional<double> hours)
{
    if (!services_.awake) return card_.showNotAvailable();
    // Plain keep-awake takes over from the lid-closed kind, so the lid guard is stopped before the
    // new start. The false passed below is what differs from the start in awakeWithLidClosed,
    // which passes true.
    if (services_.lid) services_.lid->stop();
    QPointer<Dispatch> self(this);
    services_.awake->start(hours, false, [self](bool awake) {
        Dispatch* d = self.data();
        if (!d) return;
        if (awake)
            d->card_.show(plainCard(QStringLiteral("cup.and.saucer.fill"), d->services_.awake->statusText()));
        else
            d->card_.showError(localize("Nothing on this desktop can keep the computer awake"));
    });
}

void Dispatch::stopKeepAwake()
{
    if (!services_.awake) return card_.showNotAvailable();
    services_.awake->stop();
    // The text is read after stop(), so that the card describes the state that now holds.
    card_.show(plainCard(QStringLiteral("cup.and.saucer"), services_.awake->statusText()));
}

void Dispatch::awakeWithLidClosed()
{
    // Both services are needed, and this is checked before either is touched, so a missing one
    // leaves the current state as it is.
    if (!services_.awake || !services_.lid) return card_.showNotAvailable();
    services_.lid->stop();
    QPointer<Dispatch> self(this);
    // The order is guard first, keep-awake second, the latter started from the guard's answer. If
    // the guard refuses, its reason is shown and keep-awake isn't started. Each answer may come
    // after this object is gone, so self is tested again in both callbacks.
    services_.lid->start([self](bool on, const QString& whyNot) {
        Dispatch* d = self.data();
        if (!d) return;
        if (!on) return d->card_.showError(whyNot);
        // No hours are given, so this start carries no time limit of its own.
        d->services_.awake->start(std::nullopt, true, [self](bool awake) {
            Dispatch* later = self.data();
            if (!later) return;
            // A start that failed has already stopped the guard through awakeChanged.
            if (awake)
                later->card_.show(
                    plainCard(QStringLiteral("laptopcomputer"), localize("Awake, even with the lid closed"),
                              localize("Stops by itself below 20% battery or when the computer gets hot.")));
            else
                later->card_.showError(localize("Nothing on this desktop can keep the computer awake"));
        });
    });
}

void Dispatch::lockKeyboard()
{
    if (!services_.keys) return card_.showNotAvailable();
    // Only a lock that took hold ends without a card. After the permission card nothing is tried
    // again by itself; the action has to be chosen anew.
    switch (services_.keys->start()) {
    case KeyLockPort::Start::locked: return; // the lock shows its own panel
    case KeyLockPort::Start::needsPermission:
        card_.show(plainCard(QStringLiteral("keyboard"), localize("Allow Accessibility, then try again"),
                             localize("Only this tool needs it, to hold back the keys.")));
        return;
    case KeyLockPort::Start::failed: card_.showError(localize("The keyboard couldn't be locked")); return;
    }
}

void Dispatch::toggleMute()
{
    if (!services_.tools) return card_.showNotAvailable();
    try {
        // The old state is read before it is reversed, and the card tells the new one: wasMuted
        // true leads to setOutputMuted(false) and "Sound is on". If either call throws, neither
        // sound card appears and the error card takes their place.
        const bool wasMuted = services_.tools->isOutputMuted();
        services_.tools->setOutputMuted(!wasMuted);
        if (wasMuted)
            card_.show(plainCard(QStringLiteral("speaker.wave.2.fill"), localize("Sound is on")));
        else
            card_.show(plainCard(QStringLiteral("speaker.slash.fill"), localize("Sound is off")));
    } catch (const std::exception& error) {
        card_.showError(errorText(error));
    }
}

void Dispatch::runDarkModeToggle()
{
    if (!services_.tools) return card_.showNotAvailable();
    QPointer<Dispatch> self(this);
    // Only a failure is reported; an empty error means the toggle worked, and no card is shown.
    services_.tools->toggleDarkMode([self](std::optional<QString> error) {
        if (Dispatch* d = self.data(); d && error) d->card_.showError(*error);
    });
}

void Dispatch::sleepDisplay()
{
    // A moment's grace, so that letting go of the pointer doesn't wake the displays at once.
    DesktopPort* desktop = services_.desktop;
    QPointer<Dispatch> self(this);
    services_.threads->after(400ms, [self, desktop] {
        Dispatch* d = self.data();
        // d is tested first, so a shell that has gone in the meantime no longer turns the display
        // off. A false from the desktop means it couldn't.
        if (d && !desktop->sleepDisplay()) d->card_.showError(localize("The display can't be turned off from here"));
    });
}

void Dispatch::requestScreenshot(ShotKind kind)
{
    if (!services_.tools) return card_.showNotAvailable();
    // The desktop asks no permission for this: the capture starts once the dial is gone.
    QPointer<Dispatch> self(this);
    // There are two waits in a row, the timer and then the capture itself, and this object may
    // vanish during either, so self is tested after both.
    services_.threads->after(kDialGone, [self, kind] {
        Dispatch* d = self.data();
        if (!d) return;
        d->services_.tools->captureScreen(kind, [self](std::optional<QString> path, std::optional<QString> error) {
            if (Dispatch* later = self.data()) later->screenshotTaken(path, error);
        });
    });
}

void Dispatch::screenshotTaken(const std::optional<QString>& path, const std::optional<QString>& error)
{
    // An error wins over a path. A picture that was taken opens a click dial for that one file, so
    // the next click decides what happens to it. With neither, nothing happens.
    if (error) return card_.showError(*error);
    if (path) dial_.openClickDial({*path});
}

void Dispatch::clipCopied()
{
    card_.show(plainCard(QStringLiteral("list.clipboard"), localize("Copied"), localize("Ctrl+V pastes it")));
}

void Dispatch::clipNotCopied(const QString& text)
{
    card_.showError(text);
}

void Dispatch::startColourPicker()
{
    if (!services_.tools) return card_.showNotAvailable();
    card_.hide(); // the card would be in the picture
    QPointer<Dispatch> self(this);
    services_.threads->after(kDialGone, [self] {
        Dispatch* d = self.data();
        if (!d) return;
        d->services_.tools->pickColour([self](std::optional<QColor> colour, std::optional<QString> error) {
            Dispatch* later = self.data();
            if (!later) return;
            // An answer with neither error nor colour goes on to copyPickedColour, which ignores
            // it, so no card appears.
            if (error) return later->card_.showError(*error);
            later->copyPickedColour(colour);
        });
    });
}

void Dispatch::openCharacterPalette()
{
    if (!services_.tools) return card_.showNotAvailable();
    // Here the result is an error text, so a value means failure and an empty one means the picker
    // opened.
    if (const std::optional<QString> error = services_.tools->openEmojiPicker()) card_.showError(*error);
}

void Dispatch::openMissionControl()
{
    if (!services_.tools) return card_.showNotAvailable();
    QPointer<Dispatch> self(this);
    // The answer is only yes or no, so the card's text is supplied here. A success shows no card.
    services_.tools->openWindowOverview([self](bool opened) {
        if (Dispatch* d = self.data(); d && !opened)
            d->card_.showError(localize("This desktop has no window overview that can be opened from here"));
    });
}

void Dispatch::sendToNearbyDevice(const QStringList& files)
{
    card_.hide();
    // An empty list ends quietly, and before the check for the service, so it doesn't lead to the
    // not-available card.
    if (files.isEmpty()) return;
    if (!services_.tools) return card_.showNotAvailable();
    if (const std::optional<QString> error = services_.tools->sendToNearbyDevice(files)) card_.showError(*error);
}

void Dispatch::copyPickedColour(const std::optional<QColor>& colour)
{
    if (!colour || !colour->isValid()) return;
    // Colours kept in another model, such as HSV, are converted once here, and the three
    // components are then read from the same RGB colour.
    const QColor rgb = colour->toRgb();
    const int r = colourByte(rgb.redF());
    const int g = colourByte(rgb.greenF());
    const int b = colourByte(rgb.blueF());
    // Two upper-case hex digits per component, padded with a zero: 1.0, 0.5 and 0.0 become 255,
    // 128 and 0, and the text is #FF8000. Transparency is left out.
    const QString text = format(QStringLiteral("#%02X%02X%02X"), r, g, b);
    services_.desktop->copyText(text);
    CardContent card = plainCard(QStringLiteral("eyedropper"), format(localize("%@ copied"), text));
    // Built from the rounded bytes and not from the picked colour, so the swatch shows exactly
    // what the copied text says.
    card.swatch = QColor(r, g, b);
    card_.show(card);
}

} // namespace kestrove
