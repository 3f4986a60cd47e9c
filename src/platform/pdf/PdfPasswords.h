#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kestrove::platform {

// The longest password AES-256 PDF encryption takes, in bytes of UTF-8; readers cut anything
// longer at this length, so a longer one would lock a copy its own password doesn't open.
inline constexpr qsizetype kMaxPdfPasswordBytes = 127;

// A password prepared as AES-256 PDF encryption (revision 6) wants it: SASLprep (spaces of
// other kinds become plain spaces, invisible joiners and variation selectors go, NFKC), then
// UTF-8. None when it holds what SASLprep prohibits (control and private-use characters,
// non-characters, mixed right-to-left and left-to-right text).
std::optional<QByteArray> preparedPdfPassword(const QString& password);

// The byte forms a password typed here may have been stored in by whichever program locked the
// PDF: UTF-8 as typed, in NFC and in NFD, SASLprep'd, and PDFDocEncoding (the encoding of the
// older RC4 and AES-128 revisions) of those, each at most once and in that order.
QList<QByteArray> pdfPasswordCandidates(const QString& password);

} // namespace kestrove::platform
