#include "clipboard/SearchText.h"

namespace kestrove {

QString searchFold(const QString& text)
{
    // Plain ASCII needs no decomposition, and most of what is copied is.
    bool ascii = true;
    for (const QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return text.toLower();
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) continue;
        if (c == QChar(0x0131))
            folded += QLatin1Char('i');
        else
            folded += c.toCaseFolded();
    }
    return folded;
}

} // namespace kestrove
