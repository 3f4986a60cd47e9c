#pragma once

#include <memory>

class QWidget;

namespace kestrove {

struct Prefs;

// Whether the first-run page has been shown, in this run or an earlier one.
bool welcomeShown();

// Shows the first-run page in `window`, made on first use and kept; the page in it is made anew
// each time, with the keys and the language of `prefs`. In front, centred on the screen under
// the pointer.
void presentWelcome(std::unique_ptr<QWidget>& window, const Prefs& prefs);

} // namespace kestrove
