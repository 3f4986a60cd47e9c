/*
 * Makes new PDFs out of an existing one: its single pages, a selection of them, a locked copy or
 * an unlocked one. Splitting, extracting and locking first go through openPdfToRewrite, which
 * throws for a locked or unsound source. Unlocking has to accept a locked source, so it learns the
 * state from the outcome of writeUnlockedPdf instead. Results are written to a temporary path and
 * placed beside the job's other results last, by placeResult or through savePdf.
 */
#include "tools/PdfPages.h"

#include "core/Texts.h"
#include "platform/files/FileSystem.h"
#include "platform/pdf/PdfPasswords.h"
#include "platform/pdf/PdfStructure.h"
#include "tools/Pdfs.h"
#include "tools/Pictures.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFile>
#include <QPdfDocument>

#include <cstring>
#include <optional>

namespace kestrove {

namespace {

ToolError notSaved()
{
    return ToolError(localize("The result couldn't be saved"));
}

} // namespace

QString pdfPasswordProblem(const QString& password)
{
    std::optional<QByteArray> prepared = platform::preparedPdfPassword(password);
    if (!prepared) return localize("This password has characters that can't be used");
    // An empty password locks nothing: the copy would open without one. So does a password of
    // only characters that preparing maps to nothing (a soft hyphen).
    if (prepared->isEmpty()) return localize("The password can't be empty");
    const bool tooLong = prepared->size() > platform::kMaxPdfPasswordBytes;
    // The length is taken before the wipe, and the wipe covers this prepared copy only; `password`
    // stays the caller's. Unlike memset, explicit_bzero isn't optimised away when the buffer is
    // not read again.
    explicit_bzero(prepared->data(), size_t(prepared->size()));
    return tooLong ? localize("This password is too long") : QString();
}

QString splitPDF(const JobContext& ctx, const QString& path)
{
    const auto document = openPdfToRewrite(path);
    const QString folder = makeWorkFolder(ctx);
    QStringList targets;
    for (int page = 0; page < document->pageCount(); ++page)
        targets.append(QDir(folder).filePath(QStringLiteral("Page %1.pdf").arg(page + 1)));
    try {
        platform::writeSinglePages(path, targets);
        // Each file is read back and must hold exactly one page. A single bad one fails the whole
        // split, and the folder goes with all its pages, so no partial split is placed.
        for (const QString& target : targets)
            if (platform::pdfSoundPageCount(target) != 1) throw notSaved();
    } catch (const std::exception&) {
        platform::removeTree(folder);
        throw notSaved();
    }
    return placeResult(ctx, folder, path, QStringLiteral(" split"));
}

QString extractPages(const JobContext& ctx, const QString& path, const QList<int>& pages)
{
    const auto document = openPdfToRewrite(path);
    QList<platform::PdfPagePick> picks;
    // Repeated indices are kept: 2, 0, 2, 9 on a five-page PDF picks 2, 0, 2. In a pick the first
    // 0 is the source's place in the list {path}, the last one no turn.
    for (int page : pages)
        if (page >= 0 && page < document->pageCount()) picks.append({0, page, 0});
    return savePdf(
        ctx, [&](const QString& temp) { platform::writePdfPages({path}, picks, temp); }, path, QStringLiteral(" pages"),
        int(picks.size()));
}

QString lockPDF(const JobContext& ctx, const QString& path, const QString& password)
{
    if (const QString refused = pdfPasswordProblem(password); !refused.isEmpty()) throw ToolError(refused);
    // Called only for what it throws; the reader it returns is dropped at once, before the locked
    // copy is written.
    openPdfToRewrite(path);
    const QString temp = tempURL(ctx, QStringLiteral("pdf"));
    try {
        platform::writeLockedPdf(path, temp, password);
    } catch (const std::exception&) {
        QFile::remove(temp);
        throw notSaved();
    }
    return placeResult(ctx, temp, path, QStringLiteral(" locked"));
}

QString unlockPDF(const JobContext& ctx, const QString& path, const QString& password)
{
    const QString temp = tempURL(ctx, QStringLiteral("pdf"));
    platform::PdfUnlock outcome;
    try {
        outcome = platform::writeUnlockedPdf(path, temp, password);
    } catch (const std::exception&) {
        QFile::remove(temp);
        throw notSaved();
    }
    // These outcomes are handled after the try block, since its catch would replace their texts
    // with the one from notSaved.
    if (outcome == platform::PdfUnlock::unreadable) throw ToolError(localize("This file can't be read"));
    if (outcome == platform::PdfUnlock::wrongPassword) throw ToolError(localize("Wrong password"));
    // A copy of an open PDF named " unlocked" would claim a change that never happened.
    if (outcome == platform::PdfUnlock::notLocked) throw ToolError(localize("This PDF has no password"));

    // Only a copy that opens freely is an unlocked copy: one that still asks for a password,
    // or that can't be opened at all, is no result.
    QPdfDocument check;
    // Loaded without a password on purpose: a copy that is still locked fails here with an error.
    if (check.load(temp) != QPdfDocument::Error::None || check.pageCount() < 1 || !platform::pdfReadsSoundly(temp)) {
        check.close();
        QFile::remove(temp);
        throw notSaved();
    }
    // The reader lets go of the file before it is placed, as it does above before the file is
    // removed.
    check.close();
    return placeResult(ctx, temp, path, QStringLiteral(" unlocked"));
}

} // namespace kestrove
