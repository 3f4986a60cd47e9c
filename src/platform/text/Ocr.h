#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

namespace kestrove::platform {

// One recognised character (rarely a few, for a ligature) and where it stands.
struct OcrSymbol {
    QString text;
    QRect box; // in pixels of the given picture
};

struct OcrWord {
    QString text;
    QRect box;                // in pixels of the given picture
    float confidence;         // 0 to 100
    QList<OcrSymbol> symbols; // in reading order; their texts make up the word
};

struct OcrLine {
    QString text; // the line's words as the recogniser joined them, trimmed
    QRect box;    // in pixels of the given picture
    QList<OcrWord> words;
};

// Recognises the text of a picture with English and Turkish language data and returns its
// non-empty lines in reading order (blocks, then paragraphs, then lines as the layout analysis
// orders them). Transparent parts are read as white. Every call has an engine to itself (kept
// loaded between calls), so pages may be read in parallel threads; each engine runs on one
// thread. Throws PlatformError when
// the engine or its English language data can't be loaded, or the recognition fails.
QList<OcrLine> recognizeText(const QImage& image);

// The folder holding the language data (…/tessdata): $TESSDATA_PREFIX when it holds
// eng.traineddata, else the first of Debian's and the usual install locations that does.
// Empty when none is found.
QString tessdataFolder();

} // namespace kestrove::platform
