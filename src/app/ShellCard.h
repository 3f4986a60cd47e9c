#pragma once

#include "card/CardContent.h"
#include "card/ResultCard.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrove {

// The result card as the shell fills it. A job's busy card takes its progress only while no
// other card has replaced it, so that a late progress report never covers a newer card.
class ShellCard final : public QObject {
    Q_OBJECT
public:
    explicit ShellCard(CardPort& card, QObject* parent = nullptr) : QObject(parent), card_(card) {}

    void show(const CardContent& content);
    void showError(const QString& text);
    void hide() { card_.hideCard(); }
    // "This tool isn't available yet", for a service or window that is absent.
    void showNotAvailable();
    // Shows the busy card of a new job and returns the job's number.
    quint64 showBusy(const QStringList& files);
    // Adds a progress line to job's busy card while it still shows.
    void showProgress(quint64 job, const QString& text);
    // What the file manager's answer does: when nothing could open the folder, an error card.
    std::function<void(bool opened)> folderOpened();

private:
    CardPort& card_;
    quint64 shownJob_ = 0; // the job whose busy card shows now; 0: another card
    quint64 jobCount_ = 0;
    CardContent shownBusy_;
};

// A card with a symbol, a title and a detail line.
CardContent plainCard(const QString& symbol, const QString& title, const QString& detail = {});

} // namespace kestrove
