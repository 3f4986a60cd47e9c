#pragma once

#include <QString>

namespace kestrove {

// The form in which the history's search compares texts: case and accents left out ("Çay"
// and "cay" meet), the Turkish dotless and dotted i taken as the plain i.
QString searchFold(const QString& text);

} // namespace kestrove
