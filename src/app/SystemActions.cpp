// The system actions the shell carries out itself, and their cards.

#include "app/Dispatch.h"

#include "app/JobCompletion.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "tools/JobRunner.h"
#include "tools/ToolError.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kestrove {

namespace {

using namespace std::chrono_literals;

CardContent plainCard(const QString& symbol, const QString& title, const QString& detail = {})
{
    CardContent card;
    card.symbol = symbol;
    card.title = title;
    card.detail = detail;
    return card;
}

// The first `count` characters, never cutting a character made of two UTF-16 units in half.
QString leadingCharacters(const QString& text, qsizetype count)
{
    if (text.size() <= count) return text;
    // With a count of 120 and the first half of a pair at index 119, the cut moves to 119 and the
    // pair is dropped whole. The count must be at least 1, since the last unit kept is looked at.
    qsizetype end = count;
    if (text.at(end - 1).isHighSurrogate()) --end;
    return text.left(end);
}

// Rounds to the nearest byte: 0.5 gives 127.5 and so 128, while 1.2 is first held at 1.0 and gives
// 255.
int colourByte(float component)
{
    // Components outside 0...1 (colours beyond sRGB) are held at the nearest edge.
    return static_cast<int>(std::lround(std::clamp(double(component), 0.0, 1.0) * 255.0));
}

} // namespace

void Dispatch::startKeepAwake(std::optional<double> hours)
{
    if (!services_.awake) return notAvailableYet();
    // The guard belongs to awakeWithLidClosed, so one still running from there is stopped before
    // plain keep awake starts.
    if (services_.lid) services_.lid->stop();
    QPointer<Dispatch> self(this);
    // Whether it worked is known only in the callback. The status text is read there too, so the
    // card describes the run that has just begun.
    services_.awake->start(hours, false, [self](bool awake) {
        Dispatch* d = self.data();
        if (!d) return;
        if (awake) d->show(plainCard(QStringLiteral("cup.and.saucer.fill"), d->services_.awake->statusText()));
        else d->showError(localize("Nothing on this desktop can keep the computer awake"));
    });
}

void Dispatch::stopKeepAwake()
{
    if (!services_.awake) return notAvailableYet();
    services_.awake->stop();
    // Read after stop(), so the card tells the new status and not the old one.
    show(plainCard(QStringLiteral("cup.and.saucer"), services_.awake->statusText()));
}

// Chains two starts, each with its own answer: first the lid guard, then keep awake. A guard that
// doesn't come on ends the chain before keep awake is asked for.
void Dispatch::awakeWithLidClosed()
{
    if (!services_.awake || !services_.lid) return notAvailableYet();
    services_.lid->stop();
    QPointer<Dispatch> self(this);
    services_.lid->start([self](bool on) {
        Dispatch* d = self.data();
        if (!d) return;
        if (!on) return d->showError(localize("Nothing changed. The password is needed for this."));
        d->services_.awake->start(std::nullopt, true, [self](bool awake) {
            // Looked up again, because the object may have gone between the two answers.
            Dispatch* later = self.data();
            if (!later) return;
            // A start that failed has already stopped the guard through awakeChanged.
            if (awake)
                later->show(plainCard(QStringLiteral("laptopcomputer"), localize("Awake, even with the lid closed"),
                                      localize("Stops by itself below 20% battery or when the computer gets hot.")));
            else later->showError(localize("Nothing on this desktop can keep the computer awake"));
        });
    });
}

void Dispatch::lockKeyboard()
{
    if (!services_.keys) return notAvailableYet();
    switch (services_.keys->start()) {
    case KeyLockPort::Start::locked:
        return; // the lock shows its own panel
    case KeyLockPort::Start::needsPermission:
        show(plainCard(QStringLiteral("keyboard"), localize("Allow Accessibility, then try again"),
                       localize("Only this tool needs it, to hold back the keys.")));
        return;
    case KeyLockPort::Start::failed:
        showError(localize("The keyboard couldn't be locked"));
        return;
    }
}

void Dispatch::toggleMute()
{
    if (!services_.tools) return notAvailableYet();
    try {
        // The state before the change picks the card: sound that was muted is now on. If reading
        // or setting throws, neither of the two cards is shown and the error takes their place.
        const bool wasMuted = services_.tools->isOutputMuted();
        services_.tools->setOutputMuted(!wasMuted);
        if (wasMuted) show(plainCard(QStringLiteral("speaker.wave.2.fill"), localize("Sound is on")));
        else show(plainCard(QStringLiteral("speaker.slash.fill"), localize("Sound is off")));
    } catch (const std::exception& error) {
        showError(errorText(error));
    }
}

void Dispatch::runDarkModeToggle()
{
    if (!services_.tools) return notAvailableYet();
    QPointer<Dispatch> self(this);
    services_.tools->toggleDarkMode([self](std::optional<QString> error) {
        // Only a failure brings a card; an empty error ends without one.
        if (Dispatch* d = self.data(); d && error) d->showError(*error);
    });
}

void Dispatch::sleepDisplay()
{
    // A moment's grace, so that letting go of the pointer doesn't wake the displays at once.
    DesktopPort* desktop = services_.desktop;
    // The pointer is tested before the desktop is called, so if this object goes within the 400 ms
    // the displays are left alone.
    QPointer<Dispatch> self(this);
    services_.threads->after(400ms, [self, desktop] {
        Dispatch* d = self.data();
        if (d && !desktop->sleepDisplay()) d->showError(localize("The display can't be turned off from here"));
    });
}

void Dispatch::requestScreenshot(ShotKind kind)
{
    if (!services_.tools) return notAvailableYet();
    // The desktop asks no permission for this: the capture starts once the dial is gone.
    QPointer<Dispatch> self(this);
    // The tools are tested before the wait and used after it without a second test, so that
    // service has to stay in place meanwhile.
    services_.threads->after(300ms, [self, kind] {
        Dispatch* d = self.data();
        if (!d) return;
        d->services_.tools->captureScreen(kind, [self](std::optional<QString> path, std::optional<QString> error) {
            if (Dispatch* later = self.data()) later->screenshotTaken(path, error);
        });
    });
}

void Dispatch::screenshotTaken(const std::optional<QString>& path, const std::optional<QString>& error)
{
    // An error wins over a path. A capture that brings neither ends silently, and a path opens the
    // click dial with that one file.
    if (error) return showError(*error);
    if (path) openClickDial({*path});
}

void Dispatch::copyPickedColour(const std::optional<QColor>& colour)
{
    // Without a usable colour nothing is copied and no card appears, so the clipboard keeps what
    // it had.
    if (!colour || !colour->isValid()) return;
    // A QColor can hold another colour model, so it is turned into RGB before the three components
    // are read. Bytes 255, 128 and 0 then give the text #FF8000.
    const QColor rgb = colour->toRgb();
    const int r = colourByte(rgb.redF());
    const int g = colourByte(rgb.greenF());
    const int b = colourByte(rgb.blueF());
    const QString text = format(QStringLiteral("#%02X%02X%02X"), r, g, b);
    services_.desktop->copyText(text);
    CardContent card = plainCard(QStringLiteral("eyedropper"), format(localize("%@ copied"), text));
    // Made from the rounded bytes, so the swatch shows the very colour that was copied.
    card.swatch = QColor(r, g, b);
    show(card);
}

void Dispatch::copyPaths(const QStringList& files, bool dropped)
{
    Q_UNUSED(dropped);
    // One path to a line, with no line break after the last.
    services_.desktop->copyText(files.join(u'\n'));
    // No files on the card: its Undo would send the user's own files to the Trash.
    show(plainCard(QStringLiteral("link"), localize("Path copied"),
                   files.size() == 1 ? files.first()
                                     : format(localize("%d files"), static_cast<long long>(files.size()))));
}

void Dispatch::copyTextOfFiles(const Action& action, const QStringList& files, bool dropped)
{
    showBusy(files);
    // Settings and engines are taken here, before the work starts, and copied into it. A setting
    // changed while the files are read doesn't touch this job.
    const JobContext ctx = services_.jobContext(services_.settings->prefs());
    const Engines engines = services_.engines;
    QPointer<Dispatch> self(this);
    // The background part doesn't use Dispatch itself. It returns a second function that does, and
    // that one tests the pointer first, as the shell may have gone while the files were read.
    services_.threads->background([ctx, engines, action, files, dropped,
                                   self](const ShellThreads::MainPoster&) -> std::function<void()> {
        QStringList texts;
        std::optional<QString> error;
        for (const QString& file : files) {
            try {
                texts << textOf(engines, ctx, file, action);
            } catch (const std::exception& failure) {
                error = errorText(failure);
                // The first failure ends the reading and no partial text is copied: if the second
                // of three files fails, the third isn't read and the text of the first is dropped.
                break;
            }
        }
        std::optional<QString> text;
        // The text is set only when no error is, with an empty line between one file's text and
        // the next.
        if (!error) text = texts.join(QStringLiteral("\n\n"));
        return [self, text, error, files, dropped] {
            if (Dispatch* d = self.data()) d->copyRecognizedText(text, error, files, dropped);
        };
    });
}

void Dispatch::copyRecognizedText(const std::optional<QString>& text, const std::optional<QString>& error,
                                  const QStringList& files, bool dropped)
{
    if (error || !text) {
        showError(error.value_or(localize("This file can't be read")));
    } else {
        services_.desktop->copyText(*text);
        show(plainCard(QStringLiteral("doc.on.clipboard"), localize("Text copied"), leadingCharacters(*text, 120)));
    }
    // Done after success and failure alike, and only now that the reading is over. Files that
    // weren't dropped are never passed on for cleaning.
    if (dropped) cleanInbox(files, services_.jobContext(services_.settings->prefs()).temporaryFolder);
}

} // namespace kestrove
