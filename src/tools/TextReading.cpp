#include "tools/TextReading.h"

#include "core/Texts.h"
#include "platform/text/Codes.h"
#include "platform/text/Ocr.h"
#include "tools/Pictures.h"
#include "tools/ToolError.h"

#include <QStringList>

namespace kestrove {

QString readText(const JobContext&, const QString& path)
{
    const LoadedPicture picture = loadPicture(path);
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
    for (const platform::DetectedCode& code : platform::detectCodes(picture.image)) payloads << code.text;
    if (payloads.isEmpty()) throw ToolError(localize("No code found"));
    return payloads.join(u'\n');
}

} // namespace kestrove
