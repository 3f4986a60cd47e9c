/*
 * Puts cards on the port and remembers which job's busy card is showing. Every card but a progress
 * update goes through show, which forgets that job; showBusy then sets it again.
 */
#include "app/ShellCard.h"

#include "app/JobCompletion.h"
#include "core/Texts.h"

#include <QPointer>

namespace kestrove {

void ShellCard::show(const CardContent& content)
{
    // No job has the number 0, since the count is raised before its first use.
    shownJob_ = 0;
    card_.showCard(content);
}

void ShellCard::showError(const QString& text)
{
    show(errorCard(text));
}

void ShellCard::showNotAvailable()
{
    show(plainCard(QStringLiteral("info.circle"), localize("This tool isn't available yet")));
}

quint64 ShellCard::showBusy(const QStringList& files)
{
    const quint64 job = ++jobCount_;
    shownBusy_ = workingCard(files);
    show(shownBusy_);
    // Only this job's progress may write on the card until another card replaces it.
    shownJob_ = job;
    return job;
}

void ShellCard::showProgress(quint64 job, const QString& text)
{
    if (shownJob_ != job) return;
    // Built from the plain busy card each time, so a new line replaces the last one. It bypasses
    // show, which would forget the job and shut out its next progress.
    CardContent card = shownBusy_;
    if (!text.isEmpty()) card.detail += u'\n' + text;
    card_.showCard(card);
}

std::function<void(bool)> ShellCard::folderOpened()
{
    QPointer<ShellCard> self(this);
    return [self](bool opened) {
        if (ShellCard* card = self.data(); card && !opened)
            card->showError(localize("No file manager could open the folder"));
    };
}

CardContent plainCard(const QString& symbol, const QString& title, const QString& detail)
{
    CardContent card;
    card.symbol = symbol;
    card.title = title;
    card.detail = detail;
    return card;
}

} // namespace kestrove
