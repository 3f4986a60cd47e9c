/*
 * Shows the updater's work on cards: one for a new release, and one that follows an install from
 * start to end. A helper object under the owner is the context of both connections, so deleting it
 * stops the following. They are made before install() is called, so a signal sent during that call
 * is shown too.
 */
#include "app/UpdateFlow.h"

#include "app/JobCompletion.h"
#include "card/ResultCard.h"
#include "core/Format.h"
#include "core/Texts.h"
#include "settings/Updater.h"

namespace kestrove {

CardContent releaseCard(const Release& release)
{
    CardContent card;
    card.symbol = QStringLiteral("arrow.down.circle");
    card.title = format(localize("Kestrove %@ is out"), release.version);
    card.detail = localize("Install it from the tray icon.");
    return card;
}

void installRelease(Updater& updater, ResultCard& card, QObject& owner)
{
    if (updater.state().kind != Updater::Kind::available) return;
    CardContent busy;
    busy.title = localize("Installing the update…");
    busy.busy = true;
    card.showCard(busy);
    auto* progress = new QObject(&owner);
    QObject::connect(&updater, &Updater::progress, progress, [&card, busy](const QString& text) {
        // A fresh copy each time keeps the title and the busy mark and changes only the detail.
        CardContent shown = busy;
        shown.detail = text;
        card.showCard(shown);
    });
    QObject::connect(&updater, &Updater::stateChanged, progress, [&card, progress, &updater] {
        // Entering the installing state is not an end, so the helper stays.
        if (updater.state().kind == Updater::Kind::installing) return;
        if (updater.state().kind == Updater::Kind::failed)
            card.showCard(errorCard(updater.state().text));
        else
            card.hideCard();
        progress->deleteLater();
    });
    updater.install();
    // A program that can't replace itself opened the download page and stays as it is.
    if (updater.state().kind == Updater::Kind::available) {
        card.hideCard();
        progress->deleteLater();
    }
}

} // namespace kestrove
