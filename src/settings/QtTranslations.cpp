#include "settings/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kestrove {

bool useQtTranslations(bool turkish)
{
    static QTranslator* translator = nullptr; // kept for the run once made
    if (!turkish) {
        if (translator) QCoreApplication::removeTranslator(translator);
        return true;
    }
    if (!translator) {
        translator = new QTranslator(QCoreApplication::instance());
        if (!translator->load(QStringLiteral("qtbase_tr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete translator;
            translator = nullptr;
            return false;
        }
    }
    // Installing again moves it to the front; it never counts twice.
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace kestrove
