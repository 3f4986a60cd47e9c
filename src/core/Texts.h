#pragma once

#include <QString>
#include <QStringList>

namespace kestrove {

// The interface exists in English and Turkish. Every visible text is written in English where
// it is used and passed through localize; the English text is the key of the Turkish table.
QString localize(const QString& english);
inline QString localize(const char* english)
{
    return localize(QString::fromUtf8(english));
}

// The process-wide language flag behind localize. Read from any thread, written on the main
// thread. The first read or write initialises it from systemIsTurkish(), so a later write by
// the settings store always wins.
bool turkishUI();
void setTurkishUI(bool on);

// Whether the desktop's preferred language is Turkish: the first entry of LANGUAGE (a
// colon-separated list), else LC_ALL, LC_MESSAGES, LANG, starts with "tr".
bool systemIsTurkish();

// Every English key of the Turkish table, in table order; for the check that each text the
// code localizes has its translation.
const QStringList& turkishTableKeys();

// While on, every text localize is given in Turkish and finds no row for is kept, once each, in
// the order first asked: how a check sees the texts that reach localize through a helper (a
// dial's slice and option titles, a recipe step's title), which reading the sources can't.
// Turning it on or off forgets what was kept; untranslatedTexts hands it over and forgets it.
void recordUntranslatedTexts(bool on);
QStringList untranslatedTexts();

} // namespace kestrove
