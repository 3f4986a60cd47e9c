#pragma once

#include "card/CardContent.h"

class QObject;

namespace kestrove {

struct Release;
class ResultCard;
class Updater;

// The card that announces a release the daily check found; the tray then offers to install it.
CardContent releaseCard(const Release& release);

// The tray's install item: the busy card with the download's progress while the update
// installs, its failure on a card; nothing unless an update is available. The updater's
// progress is followed under `owner` until the install ends.
void installRelease(Updater& updater, ResultCard& card, QObject& owner);

} // namespace kestrove
