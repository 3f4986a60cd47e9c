#include "tools/TextReading.h"

#include "core/Texts.h"
#include "platform/text/Codes.h"
#include "platform/text/Ocr.h"
#include "tools/Pictures.h"
#include "tools/ToolError.h"

#include <QStringList>

namespace kestrove {

namespace {

// The recogniser's memory grows many times faster than the picture's (a 900-megapixel picture
// brought it down): it reads a copy of at most 40 million pixels, which still holds an A4 page
// scanned at 600 pixels per inch whole.
constexpr qint64 kMostPixelsToRead = 40'000'000;

} // namespace

QString readText(const JobContext&, const QString& path)
{
    const LoadedPicture picture = loadPictureWithin(path, kMostPixelsToRead);
    QStringList lines;
    for (const platform::OcrLine& line : platform::recognizeText(picture.image))
        if (!line.text.isEmpty()) lines << line.text;
    if (lines.isEmpty()) throw ToolError(localize("No text found"));
    return lines.join(u'\n');
}

QString readCode(const JobContext&, const QString& path)
{
    const LoadedPicture picture = loadPicture(path);
    QStringList payloads;
    // A code that holds data rather than text has nothing to show as text.
    for (const platform::DetectedCode& code : platform::detectCodes(picture.image))
        if (!code.binary && !code.text.isEmpty()) payloads << code.text;
    if (payloads.isEmpty()) throw ToolError(localize("No code found"));
    return payloads.join(u'\n');
}

} // namespace kestrove
