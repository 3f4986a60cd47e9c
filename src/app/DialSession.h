#pragma once

#include "app/DropIntake.h"
#include "app/GestureEngine.h"
#include "app/JobRequest.h"

#include <QObject>
#include <QStringList>

namespace kestrove {

struct ShellServices;

// The dial as the gesture and the clicks use it: which dial opens where, what was chosen on
// it, and click mode, in which a dial waits for a click on one of its slices. Main thread only.
class DialSession final : public QObject {
    Q_OBJECT
public:
    explicit DialSession(const ShellServices& services, QObject* parent = nullptr);

    // ---- the gesture's outcomes
    // The dragged content is known: the dial for its kind opens at the pointer.
    void openFileDial(const DropContent& content);
    void openQuickDial();
    void chooseAndClose();
    void cancelDial();
    // A drag ended while the file dial was open: it closes 0.35 s later unless a new gesture
    // has begun or another dial shows by then.
    void dragEnded();
    void hideDialIfUnchanged(const Dial& dial);
    // The drag over the open file dial was given up before the button went up (Esc in the
    // source): the dial closes now; the gesture ends when the button goes up, as always.
    void dragAbandoned();

    // ---- click mode
    void openClickDial(const QStringList& files);
    void endClickMode();
    // A click on the dial.
    void dialClicked();
    // A click anywhere else while a click-mode dial is open.
    void clickedElsewhere();
    void openFileChooser();
    // The quick dial's hot key: opens the quick dial for clicks, or closes the one that waits.
    void toggleQuickDial();
    bool clicking() const { return clicking_; }
    const QStringList& chosen() const { return chosen_; }

    GestureEngine& engine() { return engine_; }

Q_SIGNALS:
    // A slice was chosen: the shell runs it.
    void actionChosen(const JobRequest& request);

private:
    const ShellServices& services_;
    GestureEngine engine_;
    bool clicking_ = false;
    QStringList chosen_;
};

} // namespace kestrove
