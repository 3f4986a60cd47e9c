/*
 * Opens, closes and reads the one dial behind services_.dial, for both the drag gesture and click
 * mode. When a choice falls, chooseAndClose or dialClicked moves the dial to the current pointer,
 * asks which action lies there, closes it and emits actionChosen; the click path alone adds files
 * to the request. clicking_ and chosen_ are set and cleared together, so chosen_ is empty whenever
 * clicking_ is false.
 */
#include "app/DialSession.h"

#include "app/ShellServices.h"
#include "core/FileDials.h"
#include "core/FileKind.h"

#include <QPointer>

#include <chrono>

namespace kestrove {

using namespace std::chrono_literals;

DialSession::DialSession(const ShellServices& services, QObject* parent) : QObject(parent), services_(services)
{}

void DialSession::openFileDial(const DropContent& content)
{
    services_.dial->openDial(makeFileDial(fileKinds(content), itemCount(content)), services_.desktop->pointer());
}

void DialSession::openQuickDial()
{
    const bool awakeOn = services_.awake && services_.awake->isOn();
    const bool focusOn = services_.focus && services_.focus->isOn();
    services_.dial->openDial(makeQuickDial(awakeOn, focusOn), services_.desktop->pointer());
}

void DialSession::chooseAndClose()
{
    // The pointer is passed on once more before the question, so the answer fits where it is now
    // and not where it was last tracked.
    services_.dial->trackPointer(services_.desktop->pointer());
    const std::optional<Action> action = services_.dial->chosenAction();
    services_.dial->closeDial();
    if (action) Q_EMIT actionChosen({*action});
}

void DialSession::cancelDial()
{
    services_.dial->closeDial();
}

void DialSession::dragEnded()
{
    // The timer may fire after this object is gone, so it holds a QPointer, which turns null then,
    // and its own copy of the dial shown now.
    QPointer<DialSession> self(this);
    const Dial shown = services_.dial->shownDial();
    services_.threads->after(350ms, [self, shown] {
        if (DialSession* d = self.data()) d->hideDialIfUnchanged(shown);
    });
}

void DialSession::hideDialIfUnchanged(const Dial& dial)
{
    // Equality alone isn't enough: a gesture begun in the meantime may be showing an equal dial,
    // which must stay open.
    if (engine_.state != GestureEngine::State::idle) return;
    if (services_.dial->shownDial() == dial) services_.dial->closeDial();
}

void DialSession::dragAbandoned()
{
    if (engine_.state == GestureEngine::State::fileDial) services_.dial->closeDial();
}

void DialSession::openClickDial(const QStringList& files)
{
    // This clears chosen_ before files is read, so a caller passes a list of its own and not the
    // reference from chosen().
    endClickMode();
    chosen_ = files;
    clicking_ = true;
    const bool awakeOn = services_.awake && services_.awake->isOn();
    const bool focusOn = services_.focus && services_.focus->isOn();
    const Dial dial = files.isEmpty() ? makeQuickDial(awakeOn, focusOn)
                                      : makeFileDial(fileKindOfUrls(files), static_cast<int>(files.size()));
    services_.dial->openDial(dial, services_.desktop->pointer());
}

void DialSession::endClickMode()
{
    clicking_ = false;
    chosen_.clear();
}

void DialSession::dialClicked()
{
    services_.dial->trackPointer(services_.desktop->pointer());
    const std::optional<Action> action = services_.dial->chosenAction();
    // Copied first, because endClickMode empties chosen_ and the request still needs the files.
    const QStringList files = chosen_;
    // A dial the gesture opened was clicked: the gesture is over, and its quick keys must be
    // let go before the quick dial can open again.
    if (!clicking_) engine_.rest();
    // Click mode ends and the dial closes before the signal goes out: choosing files opens a new
    // click dial from within it, and closing afterwards would take that one away.
    endClickMode();
    services_.dial->closeDial();
    if (action) Q_EMIT actionChosen({*action, files});
}

void DialSession::clickedElsewhere()
{
    if (!clicking_) return;
    endClickMode();
    services_.dial->closeDial();
}

void DialSession::openFileChooser()
{
    const QStringList files = services_.desktop->chooseFiles();
    if (!files.isEmpty()) openClickDial(files);
}

void DialSession::toggleQuickDial()
{
    // This closes a waiting file dial as well as a quick dial. During a gesture neither branch
    // applies and the key does nothing.
    if (clicking_) {
        endClickMode();
        services_.dial->closeDial();
    } else if (engine_.state == GestureEngine::State::idle) {
        openClickDial({});
    }
}

} // namespace kestrove
