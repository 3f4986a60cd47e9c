#pragma once

#include "tools/JobContext.h"

#include <QString>

namespace kestrove {

// The recognised lines of a picture (upright, English and Turkish), joined by line feeds.
// Throws "No text found", the texts of loadPicture, or the recogniser's own error.
QString readText(const JobContext& ctx, const QString& path);

// The text payloads of the QR codes and bar codes in a picture, one per line, exactly as
// decoded. Throws "No code found" or the texts of loadPicture.
QString readCode(const JobContext& ctx, const QString& path);

} // namespace kestrove
