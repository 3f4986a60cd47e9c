#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The structure of PDF files: pages taken from files into a new one, pages drawn over pages,
// passwords put on and taken off. Every function reads its inputs from disk and writes one new
// file; nothing is kept between calls. Failures of the PDF library are thrown as PlatformError
// with the library's own text.
namespace kestrove::platform {

// One page of a new PDF: page `page` (from 0) of `sources[source]`, turned by `turn` degrees on
// top of its own rotation.
struct PdfPagePick {
    int source = 0;
    int page = 0;
    int turn = 0;
};

// The number of pages of a PDF that opens without a password.
int pdfPageCount(const QString& path);

// Whether the PDF library reads the file soundly: it opens without a password and every page
// is a page. A page the library can't read whole (nested beyond its depth limit, say) comes back
// as nothing, and a file written from it would carry an empty page.
bool pdfReadsSoundly(const QString& path);

// Both at once, from one reading: the page count of a PDF that reads soundly, else none. A
// file of up to `mostInMemory` bytes is read into memory at once, which is quicker for one of
// many small objects; a file of a few large images reads as quickly from the disk.
std::optional<int> pdfSoundPageCount(const QString& path, qint64 mostInMemory = qint64(64) << 20);

// What a rewritten PDF must still have of its original: its pages, the links on each page,
// the entries of its outline and the fields of its form. None when it doesn't read soundly.
struct PdfKeeps {
    int pages = 0;
    QList<int> linksPerPage;
    int outlineEntries = 0;
    int formFields = 0;
    bool encrypted = false;
    friend bool operator==(const PdfKeeps&, const PdfKeeps&) = default;
};
std::optional<PdfKeeps> pdfKeeps(const QString& path);

// The page's rotation in degrees (0, 90, 180 or 270), inherited values included.
int pdfPageRotation(const QString& path, int page);

// Writes a new, unencrypted PDF of the picked pages in the order given; a page may be picked
// more than once. A rotation that ends outside 0..359 is brought back into it.
void writePdfPages(const QStringList& sources, const QList<PdfPagePick>& picks, const QString& target);

// Every page of the sources, in order, as one new unencrypted PDF; `pages` gets the number
// written, for the caller's check of the result. Each source is read once: a source that needs
// a password, or that can't be read, stops the merge before anything is written. A failed write
// throws.
enum class PdfMerge { merged, locked, unreadable };
PdfMerge writeMergedPdf(const QStringList& sources, const QString& target, int& pages);

// Every page of a PDF as a PDF of its own: page i goes to targets[i] (pages without a target
// are not written). Stops at the first page that can't be written.
void writeSinglePages(const QString& source, const QStringList& targets);

// Pages of another PDF drawn over the pages of a source. `pageFor[i]` names the page of `file`
// that goes over page i of the source, or -1 for none. An overlay page is drawn as the reader
// sees the page: upright on a rotated page and stretched over its crop box, so an overlay made
// at the size a viewer reports for the page lines up with what the viewer shows. With
// `invisibleText`, the overlay's text is placed but never painted (text render mode 3): it can
// be searched and selected, and nothing new is seen. With `keepEncryption`, a source that opens
// without a password but has an owner password keeps its encryption and restrictions.
struct PdfOverlay {
    QString file;
    QList<int> pageFor;
    bool invisibleText = false;
    bool keepEncryption = false;
};
void writePdfWithOverlay(const QString& source, const PdfOverlay& overlay, const QString& target);

// A copy that opens only with the password: AES-256, the password (prepared as that encryption
// wants it, see preparedPdfPassword) as both the user and the owner password, so whoever knows
// it has every right. Throws PlatformError for a password that can't be prepared or is longer
// than kMaxPdfPasswordBytes. The library's copies of the password are gone when the call
// returns; the caller clears its own.
void writeLockedPdf(const QString& source, const QString& target, const QString& password);

// A copy of an encrypted PDF with the encryption taken off. A PDF that isn't encrypted gets no
// copy (notLocked): there is nothing to take off. The password is tried in each form the
// program that locked the PDF may have stored it in (pdfPasswordCandidates).
enum class PdfUnlock { unlocked, notLocked, wrongPassword, unreadable };
PdfUnlock writeUnlockedPdf(const QString& source, const QString& target, const QString& password);

} // namespace kestrove::platform
