#pragma once

namespace kestrove {

// Qt's own texts (the buttons of its dialogs, the menus of text fields) in the interface's
// language: Qt's Turkish translations installed, or taken out again for English. False when
// Turkish was asked for and the translations are not installed (Qt then speaks English).
bool useQtTranslations(bool turkish);

} // namespace kestrove
