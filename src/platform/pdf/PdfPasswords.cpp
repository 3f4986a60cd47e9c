/*
 * Turns a typed password into the byte strings a PDF may be locked with. The preparation maps
 * characters, normalises the result and only then tests it, because normalising can itself produce
 * characters that the tests must see. The candidate builder adds that prepared form to the plain
 * encodings, and a password that can't be prepared simply contributes no such form.
 */
#include "platform/pdf/PdfPasswords.h"

#include <qpdf/QUtil.hh>

#include <QChar>
#include <QStringView>

#include <string>

namespace kestrove::platform {

namespace {

// RFC 3454 table C.1.2: spaces other than the plain one.
bool nonAsciiSpace(char32_t c)
{
    return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Table B.1: characters commonly mapped to nothing.
bool mappedToNothing(char32_t c)
{
    // U+200B is in this set and also among the spaces. The preparation asks here first, so it
    // disappears instead of becoming a plain space.
    return c == 0x00AD || c == 0x034F || c == 0x1806 || (c >= 0x180B && c <= 0x180D) || (c >= 0x200B && c <= 0x200D) ||
           c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

// Tables C.1.2 to C.9 as SASLprep uses them (C.1.2 is mapped away before this).
bool prohibited(char32_t c)
{
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return true; // C.2.1, C.2.2
    if (c == 0x06DD || c == 0x070F || c == 0x180E || c == 0x200C || c == 0x200D || c == 0x2028 || c == 0x2029 ||
        (c >= 0x2060 && c <= 0x2063) || (c >= 0x206A && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFC) ||
        (c >= 0x1D173 && c <= 0x1D17A))
        return true; // C.2.2
    if ((c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD))
        return true;                                                         // C.3
    // The mask catches the last two code points of every plane: 0x1FFFF & 0xFFFE is 0xFFFE, as it
    // is for 0xFFFF and 0x10FFFE.
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) return true; // C.4
    if (c >= 0xD800 && c <= 0xDFFF) return true;                             // C.5
    if (c >= 0xFFF9 && c <= 0xFFFD) return true;                             // C.6
    if (c >= 0x2FF0 && c <= 0x2FFB) return true;                             // C.7
    if (c == 0x0340 || c == 0x0341 || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x206A && c <= 0x206F))
        return true;                                       // C.8
    return c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F); // C.9
}

bool rightToLeft(char32_t c)
{
    const auto direction = QChar::direction(c);
    return direction == QChar::DirR || direction == QChar::DirAL;
}

void addOnce(QList<QByteArray>& list, const QByteArray& bytes)
{
    if (!list.contains(bytes)) list.append(bytes);
}

} // namespace

std::optional<QByteArray> preparedPdfPassword(const QString& password)
{
    QString mapped;
    // Walks whole code points, not UTF-16 units, so that characters above U+FFFF are compared with
    // the tables as one value.
    for (const char32_t c : QStringView(password).toUcs4()) {
        if (mappedToNothing(c)) continue;
        if (nonAsciiSpace(c))
            mapped += u' ';
        else
            mapped += QString::fromUcs4(&c, 1);
    }
    const QString normal = mapped.normalized(QString::NormalizationForm_KC);
    const QList<uint> points = normal.toUcs4();
    bool anyRightToLeft = false, anyLeftToRight = false;
    for (const uint c : points) {
        if (prohibited(c)) return std::nullopt;
        anyRightToLeft = anyRightToLeft || rightToLeft(c);
        anyLeftToRight = anyLeftToRight || QChar::direction(c) == QChar::DirL;
    }
    // Right-to-left text must not mix with left-to-right letters, and must begin and end with
    // a right-to-left character.
    if (anyRightToLeft && (anyLeftToRight || !rightToLeft(points.first()) || !rightToLeft(points.last())))
        return std::nullopt;
    return normal.toUtf8();
}

QList<QByteArray> pdfPasswordCandidates(const QString& password)
{
    QList<QByteArray> forms;
    for (const QString& form : {password, password.normalized(QString::NormalizationForm_C),
                                password.normalized(QString::NormalizationForm_D)})
        addOnce(forms, form.toUtf8());
    if (const auto prepared = preparedPdfPassword(password)) addOnce(forms, *prepared);
    // The loop reads `forms` while adding to this copy, so PDFDocEncoding results are never
    // encoded again and all stay behind the UTF-8 ones.
    QList<QByteArray> candidates = forms;
    for (const QByteArray& utf8 : forms) {
        std::string pdfDoc;
        // A form with a character PDFDocEncoding lacks is skipped, not tried with "?" in it. A
        // precomposed "é" gives C3 A9, then 65 CC 81 (NFD), then E9; plain "abc" gives one
        // candidate in all.
        if (QUtil::utf8_to_pdf_doc(utf8.toStdString(), pdfDoc, '?'))
            addOnce(candidates, QByteArray(pdfDoc.data(), qsizetype(pdfDoc.size())));
    }
    return candidates;
}

} // namespace kestrove::platform
