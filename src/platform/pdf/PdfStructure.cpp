/*
 * Reads, checks, assembles, overlays, locks and unlocks PDF files through qpdf. Each operation
 * opens its source into a fresh document, works on the page list and, when it produces a file,
 * hands the result to `writeQuietly`. Inherited attributes are pushed down to the pages before
 * these are copied or overlaid, since a page taken out of its tree would lose them. Checks answer
 * a damaged file with false or an empty optional, while most other operations run inside `guarded`
 * and let failures reach the caller as exceptions; merging and unlocking report unreadable inputs
 * as result values instead.
 */
#include "platform/pdf/PdfStructure.h"

#include "platform/PlatformError.h"
#include "platform/pdf/PdfPasswords.h"
#include "platform/pdf/PdfSupport.h"
#include "platform/system/Heap.h"

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kestrove::platform {

namespace {

int normalRotation(long long degrees)
{
    // The remainder keeps the sign of its left side, so -90 gives -90 here and 270 after the
    // correction; 450 gives 90.
    const long long r = degrees % 360;
    return static_cast<int>(r < 0 ? r + 360 : r);
}

int rotationOf(QPDFPageObjectHelper& page)
{
    // A page may inherit its rotation from the page tree, which this lookup follows. A missing or
    // non-numeric value counts as upright.
    auto rotate = page.getAttribute("/Rotate", false);
    return rotate.isNumber() ? normalRotation(std::llround(rotate.getNumericValue())) : 0;
}

// A PDF rectangle may name any two opposite corners. Ordering them keeps the widths and heights
// taken from it from turning negative, which would mirror an overlay.
QPDFObjectHandle::Rectangle normalised(QPDFObjectHandle::Rectangle r)
{
    if (r.llx > r.urx) std::swap(r.llx, r.urx);
    if (r.lly > r.ury) std::swap(r.lly, r.ury);
    return r;
}

// Sets the text render mode to "neither fill nor stroke" at the start of every text object and
// after any change of it, so that the glyphs are placed (searchable, selectable) and never seen.
class InvisibleText final : public QPDFObjectHandle::TokenFilter {
public:
    void handleToken(QPDFTokenizer::Token const& token) override
    {
        // The token goes out first, so the added operator has the last word: "0 Tr" becomes "0 Tr
        // 3 Tr". Only word tokens count, so a shown string that reads "BT" is left alone.
        writeToken(token);
        if (token.getType() == QPDFTokenizer::tt_word && (token.getValue() == "BT" || token.getValue() == "Tr"))
            write(" 3 Tr ");
    }
};

// The matrix that puts an overlay of size w × h, drawn upright as the reader sees the page,
// onto the crop box of a page stored with the given rotation (clockwise, as PDF viewers apply
// it).
std::string placementMatrix(const QPDFObjectHandle::Rectangle& crop, int rotation, double w, double h)
{
    const double cw = crop.urx - crop.llx;
    const double ch = crop.ury - crop.lly;
    // At a quarter turn the overlay's width runs along the stored height of the page, so the two
    // scales swap sides.
    const bool sideways = rotation == 90 || rotation == 270;
    const double sx = (sideways ? ch : cw) / w;
    const double sy = (sideways ? cw : ch) / h;
    double a = sx, b = 0, c = 0, d = sy, e = crop.llx, f = crop.lly;
    switch (rotation) {
    case 90:
        // For a crop box of 0 0 600 800 and an overlay of 800 × 600, both scales are 1 and the
        // matrix is 0 1 -1 0 600 0. The overlay's origin lands on (600, 0), the stored corner that
        // is at the lower left once the page is turned, and its lower right corner lands on (600,
        // 800).
        a = 0;
        b = sx;
        c = -sy;
        d = 0;
        e = crop.urx;
        f = crop.lly;
        break;
    case 180:
        a = -sx;
        b = 0;
        c = 0;
        d = -sy;
        e = crop.urx;
        f = crop.ury;
        break;
    case 270:
        a = 0;
        b = -sx;
        c = sy;
        d = 0;
        e = crop.llx;
        f = crop.ury;
        break;
    default: break;
    }
    // Fixed decimals, because numbers in a PDF content stream can't be written with an exponent.
    return QString::asprintf("%.6f %.6f %.6f %.6f %.6f %.6f", a, b, c, d, e, f).toStdString();
}

} // namespace

int pdfPageCount(const QString& path)
{
    return guarded([&] {
        QPDF pdf;
        openQuietly(pdf, path);
        return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
    });
}

bool pdfReadsSoundly(const QString& path)
{
    // Whatever goes wrong while opening or walking the pages, a needed password included, comes
    // out as false.
    try {
        QPDF pdf;
        openQuietly(pdf, path);
        for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages())
            if (!page.getObjectHandle().isDictionary()) return false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<int> pdfSoundPageCount(const QString& path, qint64 mostInMemory)
{
    try {
        QPDF pdf;
        openWholeQuietly(pdf, path, mostInMemory);
        auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        for (auto& page : pages)
            if (!page.getObjectHandle().isDictionary()) return std::nullopt;
        // A document without pages gives 0, which is not the same answer as the empty optional for
        // one that can't be read.
        return static_cast<int>(pages.size());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

int countOutline(std::vector<QPDFOutlineObjectHelper> items, int depth = 0)
{
    // Outlines are trees in the file; a damaged one may loop, and depth bounds it.
    if (depth > 64) return 0;
    int count = 0;
    // Each entry counts itself and everything below it: two top entries, one of them with three
    // children, make 5.
    for (auto& item : items) count += 1 + countOutline(item.getKids(), depth + 1);
    return count;
}

} // namespace

// Collects counts that can be compared between a document and a rewriting of it. An unreadable
// file gives no value, so it can't be mistaken for a document that has nothing to keep.
std::optional<PdfKeeps> pdfKeeps(const QString& path)
{
    try {
        QPDF pdf;
        openQuietly(pdf, path);
        PdfKeeps keeps;
        keeps.encrypted = pdf.isEncrypted();
        auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        keeps.pages = static_cast<int>(pages.size());
        for (auto& page : pages) {
            if (!page.getObjectHandle().isDictionary()) return std::nullopt;
            // One number for each page, in page order, so links that vanish from one page aren't
            // hidden by a matching total elsewhere.
            keeps.linksPerPage.append(static_cast<int>(page.getAnnotations("/Link").size()));
        }
        QPDFOutlineDocumentHelper outline(pdf);
        keeps.outlineEntries = countOutline(outline.getTopLevelOutlines());
        keeps.formFields = static_cast<int>(QPDFAcroFormDocumentHelper(pdf).getFormFields().size());
        return keeps;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int pdfPageRotation(const QString& path, int page)
{
    return guarded([&] {
        QPDF pdf;
        openQuietly(pdf, path);
        auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        // Page numbers start at 0. The negative test must come before the cast to an unsigned
        // index below.
        if (page < 0 || page >= static_cast<int>(pages.size())) throw PlatformError(QStringLiteral("No such page"));
        return rotationOf(pages[static_cast<size_t>(page)]);
    });
}

namespace {

// Opened sources with their page lists: `pages[i]` belongs to `files[i]`. The page handles refer
// to their document, so the documents are owned here and must live until the output is written. An
// `open` that throws may leave the lists uneven, after which the whole struct has to be dropped.
struct PdfInputs {
    std::vector<std::unique_ptr<QPDF>> files;
    std::vector<std::vector<QPDFPageObjectHelper>> pages;
    // What all the inputs together may hold in memory; the rest are read from disk.
    qint64 memoryLeft = qint64(256) << 20;

    void open(const QString& source, const char* password = nullptr)
    {
        auto pdf = std::make_unique<QPDF>();
        // One file gets at most 32 MiB of the shared 256 MiB. After eight files charged that much,
        // the next one is opened with an allowance of 0.
        memoryLeft -= openWholeQuietly(*pdf, source, std::min(memoryLeft, qint64(32) << 20), password);
        // Inherited rotation, boxes and resources must sit on each page before it is copied
        // into a document with another page tree.
        QPDFPageDocumentHelper(*pdf).pushInheritedAttributesToPage();
        pages.push_back(QPDFPageDocumentHelper(*pdf).getAllPages());
        // A page the library couldn't read whole comes back as nothing; it would be written so.
        for (auto& page : pages.back())
            if (!page.getObjectHandle().isDictionary()) throw std::runtime_error("a page can't be read");
        files.push_back(std::move(pdf));
    }
};

// Builds a new document from the picks, in their order, for both page picking and merging. Every
// index is checked before use, and nothing is written until all picks have been added.
void writePicks(PdfInputs& inputs, const QList<PdfPagePick>& picks, const QString& target)
{
    QPDF out;
    out.emptyPDF();
    QPDFPageDocumentHelper outPages(out);
    for (const PdfPagePick& pick : picks) {
        if (pick.source < 0 || pick.source >= static_cast<int>(inputs.files.size()))
            throw PlatformError(QStringLiteral("No such document"));
        auto& pages = inputs.pages[static_cast<size_t>(pick.source)];
        if (pick.page < 0 || pick.page >= static_cast<int>(pages.size()))
            throw PlatformError(QStringLiteral("No such page"));
        // A page picked twice gets a page object of its own from the library (a shallow
        // copy), so each entry keeps its own rotation.
        auto& page = pages[static_cast<size_t>(pick.page)];
        // The turn is added to the rotation the page already has: 270 with a turn of 180 is 450,
        // so 90. Widening first keeps a large turn from overflowing the sum.
        const int rotation = normalRotation(static_cast<long long>(rotationOf(page)) + pick.turn);
        // False appends the page at the end, which is why the last page of the list below is the
        // one just added.
        outPages.addPage(page, false);
        // The document's own page list is cached; the helper's would be rebuilt for every page.
        QPDFPageObjectHelper added(out.getAllPages().back());
        // False makes this an absolute rotation, not a further turn. It is skipped when the page
        // already shows the right way.
        if (rotationOf(added) != rotation) added.rotatePage(rotation, false);
    }
    writeQuietly(out, target, [](QPDFWriter& w) { w.setPreserveEncryption(false); });
}

} // namespace

void writePdfPages(const QStringList& sources, const QList<PdfPagePick>& picks, const QString& target)
{
    guarded([&] {
        PdfInputs inputs;
        for (const QString& source : sources) inputs.open(source);
        writePicks(inputs, picks, target);
    });
}

// Joins all pages of the sources in order. The first source that can't be opened ends the merge
// with a result value, before the target is touched; `pages` is only set once the merge has
// succeeded.
PdfMerge writeMergedPdf(const QStringList& sources, const QString& target, int& pages)
{
    // Many small objects made and dropped: on a worker's own heap, memory handed back to the
    // system between files would be asked for again at once.
    keepHeapSteady();
    PdfInputs inputs;
    for (const QString& source : sources) {
        try {
            inputs.open(source);
        } catch (const QPDFExc& e) {
            return e.getErrorCode() == qpdf_e_password ? PdfMerge::locked : PdfMerge::unreadable;
        } catch (const std::exception&) {
            return PdfMerge::unreadable;
        }
    }
    QList<PdfPagePick> picks;
    for (size_t source = 0; source < inputs.pages.size(); ++source)
        for (size_t page = 0; page < inputs.pages[source].size(); ++page)
            picks.append({static_cast<int>(source), static_cast<int>(page), 0});
    // Outside the reading loop's handlers, so that a failure to write is thrown and not reported
    // as an unreadable source.
    guarded([&] { writePicks(inputs, picks, target); });
    pages = int(picks.size());
    return PdfMerge::merged;
}

void writeSinglePages(const QString& source, const QStringList& targets)
{
    guarded([&] {
        QPDF pdf;
        openQuietly(pdf, source);
        QPDFPageDocumentHelper(pdf).pushInheritedAttributesToPage();
        auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        // Page i goes to target i, and the shorter list decides where to stop. Files already
        // written stay in place when a later one fails.
        for (size_t i = 0; i < pages.size() && i < static_cast<size_t>(targets.size()); ++i) {
            QPDF out;
            out.emptyPDF();
            QPDFPageDocumentHelper(out).addPage(pages[i], false);
            writeQuietly(out, targets[static_cast<qsizetype>(i)],
                         [](QPDFWriter& w) { w.setPreserveEncryption(false); });
        }
    });
}

// Each chosen overlay page becomes a form XObject, is copied into the document and is drawn after
// the page's own content. Building the form first lets its content and resources travel together
// without mixing with the names the page uses.
void writePdfWithOverlay(const QString& source, const PdfOverlay& overlay, const QString& target)
{
    guarded([&] {
        QPDF pdf;
        openQuietly(pdf, source);
        QPDFPageDocumentHelper(pdf).pushInheritedAttributesToPage();
        auto pages = QPDFPageDocumentHelper(pdf).getAllPages();

        QPDF over;
        openQuietly(over, overlay.file);
        auto overPages = QPDFPageDocumentHelper(over).getAllPages();

        for (size_t i = 0; i < pages.size() && i < static_cast<size_t>(overlay.pageFor.size()); ++i) {
            const int k = overlay.pageFor[static_cast<qsizetype>(i)];
            // A negative entry leaves its page without an overlay, as does a page beyond the end
            // of the list.
            if (k < 0) continue;
            if (k >= static_cast<int>(overPages.size())) throw PlatformError(QStringLiteral("No such overlay page"));
            auto& overPage = overPages[static_cast<size_t>(k)];

            std::string content;
            {
                // A page may keep its content in several streams, but a form has just one, so
                // everything is gathered into one string.
                Pl_String sink("overlay", nullptr, content);
                if (overlay.invisibleText) {
                    InvisibleText filter;
                    overPage.filterContents(&filter, &sink);
                } else {
                    overPage.pipeContents(&sink);
                    sink.finish();
                }
            }
            const auto box = normalised(overPage.getMediaBox().getArrayAsRectangle());
            // The form is created in the overlay's document because its resources live there; one
            // document can't refer directly to objects of another. The copy into `pdf` below then
            // brings over the stream and all it refers to.
            auto form = QPDFObjectHandle::newStream(&over, content);
            auto dict = form.getDict();
            dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
            dict.replaceKey("/BBox", QPDFObjectHandle::newFromRectangle(box));
            // The overlay's attributes were not pushed down to its pages, so resources are looked
            // up through the page tree.
            auto overResources = overPage.getAttribute("/Resources", false);
            if (overResources.isDictionary()) dict.replaceKey("/Resources", overResources);
            auto local = pdf.copyForeignObject(form);

            auto& page = pages[i];
            auto pageDict = page.getObjectHandle();
            // Resources and their XObject dictionary may be shared by several pages: this page
            // gets its own copies before a name is added.
            auto resources = pageDict.getKey("/Resources");
            resources = resources.isDictionary() ? resources.shallowCopy() : QPDFObjectHandle::newDictionary();
            auto xobjects = resources.getKey("/XObject");
            xobjects = xobjects.isDictionary() ? xobjects.shallowCopy() : QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
            pageDict.replaceKey("/Resources", resources);
            int suffix = 1;
            // Chosen after the XObject dictionary is in place, so that existing names are seen: a
            // page that already has /Fx1 gets /Fx2. `xobjects` is the same dictionary the
            // resources now hold, so the entry added next reaches the page.
            const std::string name = resources.getUniqueResourceName("/Fx", suffix);
            xobjects.replaceKey(name, local);

            const auto crop = normalised(page.getCropBox().getArrayAsRectangle());
            const std::string place = placementMatrix(crop, rotationOf(page), box.urx - box.llx, box.ury - box.lly);
            // The page's own content may leave the graphics state changed; it runs inside q/Q
            // so that the overlay is drawn in the page's untouched coordinate space.
            page.addPageContents(QPDFObjectHandle::newStream(&pdf, "q\n"), true);
            // The leading newline keeps the Q apart from the last token of the page. The overlay
            // has its own q/Q pair, so its matrix doesn't affect content added later.
            page.addPageContents(QPDFObjectHandle::newStream(&pdf, "\nQ\nq " + place + " cm " + name + " Do Q\n"),
                                 false);
        }
        writeQuietly(pdf, target, [&overlay](QPDFWriter& w) { w.setPreserveEncryption(overlay.keepEncryption); });
    });
}

void writeLockedPdf(const QString& source, const QString& target, const QString& password)
{
    std::optional<QByteArray> prepared = preparedPdfPassword(password);
    if (!prepared) throw PlatformError(QStringLiteral("The password holds characters a PDF password can't"));
    // Measured after preparation and in bytes, since normalising and UTF-8 both change the length:
    // 64 precomposed "é" are 128 bytes and are refused.
    if (prepared->size() > kMaxPdfPasswordBytes) {
        // A plain memset just before the throw could be optimised away, as nothing reads the bytes
        // again.
        explicit_bzero(prepared->data(), size_t(prepared->size()));
        throw PlatformError(QStringLiteral("The password is longer than a PDF password can be"));
    }
    Secret secret(std::move(*prepared));
    guarded([&] {
        QPDF pdf;
        openQuietly(pdf, source);
        writeQuietly(pdf, target, [&](QPDFWriter& w) {
            // The same password serves as user and owner password, and every permission is
            // granted, so whoever can open the copy can also do everything with it. The last
            // argument encrypts the metadata too.
            w.setR6EncryptionParameters(secret.data(), secret.data(), true, true, true, true, true, true, qpdf_r3p_full,
                                        true);
        });
    });
}

// Tries the candidates in order until one opens the file. Only a refused password leads to the
// next one; any other error ends the search, as another password wouldn't mend the file.
PdfUnlock writeUnlockedPdf(const QString& source, const QString& target, const QString& password)
{
    QList<QByteArray> candidates = pdfPasswordCandidates(password);
    std::vector<std::unique_ptr<Secret>> secrets;
    for (QByteArray& candidate : candidates) secrets.push_back(std::make_unique<Secret>(std::move(candidate)));
    for (const auto& secret : secrets) {
        // A new document for each attempt, so nothing from a refused one carries over.
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        try {
            pdf.processFile(QFile::encodeName(source).constData(), secret->data());
        } catch (const QPDFExc& e) {
            if (e.getErrorCode() == qpdf_e_password) continue;
            return PdfUnlock::unreadable;
        } catch (const std::exception&) {
            return PdfUnlock::unreadable;
        }
        // A file without encryption opens whatever password is given, so this shows at the first
        // candidate, and no target is written.
        if (!pdf.isEncrypted()) return PdfUnlock::notLocked;
        guarded([&] { writeQuietly(pdf, target, [](QPDFWriter& w) { w.setPreserveEncryption(false); }); });
        return PdfUnlock::unlocked;
    }
    return PdfUnlock::wrongPassword;
}

} // namespace kestrove::platform
