#pragma once

#include "platform/PlatformError.h"

#include <QString>

namespace kestrove::platform {

// LibreOffice's output kinds used here: HTML with its pictures inline (for reading a
// word-processor file as rich text), Word (for writing DOCX from ODF) and PDF (a word-processor
// file's pages as its maker laid them out).
enum class OfficeOutput { html, docx, pdf };

// LibreOffice outlived its time limit and was stopped (with everything it started).
class OfficeTimedOut : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// Converts a document with LibreOffice, headless, and writes the result at `target`. Each call
// starts LibreOffice with a profile of its own in a private folder under `workParent` (macros
// off, linked content from elsewhere blocked, no update check), with an argument vector and a
// time limit; the folder is removed afterwards. Throws OfficeTimedOut when it runs out of time,
// PlatformError when LibreOffice is missing, fails or writes nothing.
void convertWithOffice(const QString& input, OfficeOutput output, const QString& target, const QString& workParent,
                       int timeLimitMs = 120000);

} // namespace kestrove::platform
