#include "privacy/PrivateFinder.h"

#include "platform/images/Faces.h"
#include "platform/text/Codes.h"
#include "platform/text/Ocr.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <optional>

namespace kestrove {

namespace {

// Text is read from a copy of at most this many pixels; larger pictures are reduced to it.
constexpr qint64 kMostPixelsToRead = 40'000'000;
// Lines less tall than this are read again at twice the size, where the recogniser reads small
// screen text far better.
constexpr int kSmallLine = 20;
// A region whose 8 × 8 cells are darker than this (0–255) is read with its light text made dark.
constexpr int kDarkCell = 110;
constexpr int kCell = 8;

QRectF unit(const QRectF& pixels, QSize picture)
{
    return {pixels.x() / picture.width(), pixels.y() / picture.height(), pixels.width() / picture.width(),
            pixels.height() / picture.height()};
}

QRectF clipped(const QRectF& rect)
{
    return rect & QRectF(0, 0, 1, 1);
}

// A line read from a part of the picture, moved into the picture's own pixels.
platform::OcrLine placed(platform::OcrLine line, QPointF offset, double scale)
{
    const auto move = [&](const QRect& r) {
        return QRectF(r.x() / scale + offset.x(), r.y() / scale + offset.y(), r.width() / scale, r.height() / scale)
            .toAlignedRect();
    };
    line.box = move(line.box);
    for (platform::OcrWord& word : line.words) {
        word.box = move(word.box);
        for (platform::OcrSymbol& symbol : word.symbols) symbol.box = move(symbol.box);
    }
    return line;
}

// A part of the picture to read: where it is, how much it is enlarged, whether its light text
// on a dark ground is turned into dark text on light.
struct Part {
    QRect area;
    double scale = 1;
    bool inverted = false;
};

QList<platform::OcrLine> readPart(const QImage& picture, const Part& part)
{
    QImage piece = picture.copy(part.area).convertToFormat(QImage::Format_RGB32);
    if (part.inverted) piece.invertPixels();
    if (part.scale != 1)
        piece = piece.scaled(qRound(piece.width() * part.scale), qRound(piece.height() * part.scale),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QList<platform::OcrLine> lines;
    for (platform::OcrLine& line : platform::recognizeText(piece))
        lines << placed(std::move(line), part.area.topLeft(), part.scale);
    return lines;
}

// Light letters on a dark ground: most of the region is of one even shade, and a small share
// is much brighter. The shadows of a photo are not even, and reading them would only cost time.
bool holdsLightText(const QImage& grey, const QRect& region)
{
    std::array<qint64, 256> histogram{};
    for (int y = region.top(); y <= region.bottom(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = region.left(); x <= region.right(); ++x) ++histogram[row[x]];
    }
    const qint64 count = qint64(region.width()) * region.height();
    int median = 0;
    for (qint64 seen = 0; median < 255 && (seen += histogram[size_t(median)]) < count / 2;) ++median;
    qint64 even = 0, strokes = 0;
    for (int shade = 0; shade < 256; ++shade) {
        if (std::abs(shade - median) <= 20) even += histogram[size_t(shade)];
        if (shade > median + 80) strokes += histogram[size_t(shade)];
    }
    const double share = double(strokes) / count;
    return double(even) / count >= 0.5 && share > 0.01 && share < 0.4;
}

// The dark regions of a picture, where text is light on a dark ground: runs of dark cells
// joined into rectangles. A picture dark all over is one region.
QList<QRect> darkRegions(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const int columns = (grey.width() + kCell - 1) / kCell;
    const int rows = (grey.height() + kCell - 1) / kCell;
    std::vector<unsigned char> dark(size_t(columns) * rows, 0);
    for (int cy = 0; cy < rows; ++cy)
        for (int cx = 0; cx < columns; ++cx) {
            int sum = 0, count = 0;
            for (int y = cy * kCell; y < std::min(grey.height(), (cy + 1) * kCell); ++y) {
                const uchar* row = grey.constScanLine(y);
                for (int x = cx * kCell; x < std::min(grey.width(), (cx + 1) * kCell); ++x, ++count) sum += row[x];
            }
            dark[size_t(cy) * columns + cx] = count > 0 && sum / count < kDarkCell;
        }
    // Regions grow over neighbouring dark cells; a light glyph in a dark cell keeps it dark on
    // average, and the gaps between lines are dark themselves.
    QList<QRect> regions;
    std::vector<int> stack;
    for (int start = 0; start < columns * rows; ++start) {
        if (dark[size_t(start)] != 1) continue;
        int left = columns, top = rows, right = -1, bottom = -1, cells = 0;
        stack.push_back(start);
        dark[size_t(start)] = 2;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int cx = at % columns, cy = at / columns;
            left = std::min(left, cx), right = std::max(right, cx), top = std::min(top, cy),
            bottom = std::max(bottom, cy);
            ++cells;
            for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                const int nx = cx + dx, ny = cy + dy;
                if (nx < 0 || ny < 0 || nx >= columns || ny >= rows) continue;
                unsigned char& cell = dark[size_t(ny) * columns + nx];
                if (cell == 1) {
                    cell = 2;
                    stack.push_back(ny * columns + nx);
                }
            }
        }
        // Text needs room: a region must hold a line of a few letters.
        if (cells < 16 || right - left < 7 || bottom - top < 1) continue;
        const QRect region =
            QRect(left * kCell, top * kCell, (right - left + 1) * kCell, (bottom - top + 1) * kCell) & picture.rect();
        if (holdsLightText(grey, region)) regions << region;
    }
    return regions;
}

// Reads the parts, each list of parts on a thread of its own, and gives their lines in order.
QList<platform::OcrLine> readParts(const QImage& picture, const QList<QList<Part>>& jobs)
{
    std::vector<std::future<QList<platform::OcrLine>>> running;
    for (const QList<Part>& job : jobs)
        running.push_back(std::async(std::launch::async, [&picture, job] {
            QList<platform::OcrLine> lines;
            for (const Part& part : job) lines << readPart(picture, part);
            return lines;
        }));
    QList<platform::OcrLine> lines;
    // Every thread is waited for before a failure goes on, so none outlives the picture.
    std::exception_ptr failure;
    for (auto& job : running) {
        try {
            lines << job.get();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    return lines;
}

// Spreads parts over at most `threads` lists of about equal area.
QList<QList<Part>> spread(QList<Part> parts, int threads)
{
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
        return qint64(a.area.width()) * a.area.height() * a.scale * a.scale >
               qint64(b.area.width()) * b.area.height() * b.scale * b.scale;
    });
    QList<QList<Part>> jobs(std::min<qsizetype>(threads, parts.size()));
    std::vector<double> load(size_t(jobs.size()), 0);
    for (const Part& part : parts) {
        const auto least = size_t(std::min_element(load.begin(), load.end()) - load.begin());
        jobs[qsizetype(least)] << part;
        load[least] += double(part.area.width()) * part.area.height() * part.scale * part.scale;
    }
    return jobs;
}

int readingThreads()
{
    return std::clamp(QThread::idealThreadCount() / 2, 2, 3);
}

// The lines of two reads of the same text: where a line of the second lies over lines of the
// first, the second's replaces them.
QList<platform::OcrLine> replaced(QList<platform::OcrLine> first, const QList<platform::OcrLine>& second,
                                  const QList<QRect>& reread)
{
    if (second.isEmpty()) return first;
    first.erase(std::remove_if(first.begin(), first.end(),
                               [&](const platform::OcrLine& line) {
                                   return std::any_of(reread.cbegin(), reread.cend(), [&](const QRect& area) {
                                       return area.contains(line.box.center());
                                   });
                               }),
                first.end());
    return first + second;
}

// Every line of text of the picture, in its pixels: the picture as it is and its dark regions
// with their light text turned dark, read side by side; then small lines read again enlarged.
QList<platform::OcrLine> readLines(const QImage& picture)
{
    QList<QList<Part>> first{{Part{picture.rect(), 1, false}}};
    QList<Part> darkParts;
    for (const QRect& region : darkRegions(picture)) darkParts << Part{region, 1, true};
    first << spread(darkParts, readingThreads());
    QList<platform::OcrLine> lines = readParts(picture, first);

    // Small lines, with room around them, enlarged; neighbours share one part.
    QList<Part> small;
    for (const platform::OcrLine& line : lines) {
        if (line.box.height() >= kSmallLine || line.box.isEmpty()) continue;
        const int margin = std::max(4, line.box.height());
        const QRect area = line.box.adjusted(-margin * 2, -margin, margin * 2, margin) & picture.rect();
        const bool inverted = std::any_of(darkParts.cbegin(), darkParts.cend(),
                                          [&](const Part& dark) { return dark.area.contains(line.box.center()); });
        auto joined = std::find_if(small.begin(), small.end(), [&](const Part& part) {
            return part.inverted == inverted && part.area.intersects(area);
        });
        if (joined != small.end())
            joined->area |= area;
        else
            small << Part{area, 2, inverted};
    }
    if (small.isEmpty()) return lines;
    QList<QRect> areas;
    for (const Part& part : small) areas << part.area;
    return replaced(lines, readParts(picture, spread(small, readingThreads())), areas);
}

// Where each character of a line's text stands, as far as the recogniser said.
QList<std::optional<QRect>> characterBoxes(const platform::OcrLine& line)
{
    QList<std::optional<QRect>> boxes(line.text.size());
    qsizetype at = 0;
    for (const platform::OcrWord& word : line.words) {
        const qsizetype start = line.text.indexOf(word.text, at);
        if (start < 0) continue;
        qsizetype p = start;
        bool exact = true;
        for (const platform::OcrSymbol& symbol : word.symbols) {
            if (line.text.mid(p, symbol.text.size()) != symbol.text) {
                exact = false;
                break;
            }
            // The recogniser places single characters less well than whole words: each character
            // also takes its even share of the word's box.
            const auto share = [&](qsizetype i) {
                const double unitWidth = double(word.box.width()) / std::max<qsizetype>(1, word.text.size());
                const int left = word.box.left() + int(unitWidth * (i - start));
                return QRect(left, word.box.top(), int(std::ceil(unitWidth)), word.box.height());
            };
            for (qsizetype i = 0; i < symbol.text.size(); ++i) boxes[p + i] = symbol.box | share(p + i);
            p += symbol.text.size();
        }
        // Symbols that don't spell the word: the word's own box stands for each of its characters.
        if (!exact || p != start + word.text.size())
            for (qsizetype i = start; i < start + word.text.size(); ++i) boxes[i] = word.box;
        at = start + word.text.size();
    }
    return boxes;
}

// Boxes of one kind that cover the same place, as two reads of the same text give, become one.
QList<PrivateSpot> merged(const QList<PrivateSpot>& spots)
{
    QList<PrivateSpot> out;
    for (const PrivateSpot& spot : spots) {
        auto same = std::find_if(out.begin(), out.end(), [&](const PrivateSpot& other) {
            const QRectF both = other.rect & spot.rect;
            const double smaller =
                std::min(other.rect.width() * other.rect.height(), spot.rect.width() * spot.rect.height());
            return other.kind == spot.kind && smaller > 0 && both.width() * both.height() > 0.5 * smaller;
        });
        if (same != out.end())
            same->rect |= spot.rect;
        else
            out << spot;
    }
    return out;
}

// The recogniser reads the plus of a small "+44" as t or f; the character is put back in its
// place, so that every position of the line still holds.
QString withPlusSigns(QString text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if ((text[i] == u't' || text[i] == u'f') && text[i + 1].isDigit() && (i == 0 || text[i - 1].isSpace()))
            text[i] = u'+';
    return text;
}

} // namespace

QList<platform::OcrLine> joinedRows(QList<platform::OcrLine> lines)
{
    std::sort(lines.begin(), lines.end(), [](const platform::OcrLine& a, const platform::OcrLine& b) {
        return a.box.top() != b.box.top() ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
    });
    QList<platform::OcrLine> rows;
    std::vector<bool> used(size_t(lines.size()), false);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (used[size_t(i)]) continue;
        platform::OcrLine row = lines[i];
        used[size_t(i)] = true;
        for (bool grew = true; grew;) {
            grew = false;
            for (qsizetype j = 0; j < lines.size(); ++j) {
                if (used[size_t(j)]) continue;
                const platform::OcrLine& next = lines[j];
                const int height = std::min(row.box.height(), next.box.height());
                const int shared =
                    std::min(row.box.bottom(), next.box.bottom()) - std::max(row.box.top(), next.box.top());
                const int gap = next.box.left() - row.box.right();
                if (shared < 0.6 * height || gap < -height / 2 || gap > 1.5 * height) continue;
                row.text += (gap > height / 4 ? QStringLiteral(" ") : QString()) + next.text;
                row.words += next.words;
                row.box |= next.box;
                used[size_t(j)] = true;
                grew = true;
            }
        }
        rows << row;
    }
    return rows;
}

QRectF textSpotRect(const QRect& pixels, QSize picture, double characterWidth)
{
    QRectF r(pixels);
    // A share of a character's width as well as of the height, so that a box the recogniser
    // placed a few pixels off still covers the first and last glyph whole.
    const double side = std::max(0.18 * pixels.height(), 0.5 * characterWidth);
    r.adjust(-side, 0, side, 0);
    const double grow = 0.2 * r.height();
    r.adjust(0, -grow, 0, grow);
    return clipped(unit(r, picture));
}

QRectF faceSpotRect(const QRect& pixels, QSize picture)
{
    QRectF r = unit(pixels, picture);
    r.adjust(-0.12 * r.width(), -0.2 * r.height(), 0.12 * r.width(), 0.2 * r.height());
    return clipped(r);
}

QRectF codeSpotRect(const QRect& pixels, QSize picture)
{
    QRectF r = unit(pixels, picture);
    r.adjust(-0.06 * r.width(), -0.06 * r.height(), 0.06 * r.width(), 0.06 * r.height());
    return clipped(r);
}

QList<PrivateSpot> findSpots(const QImage& picture)
{
    QList<PrivateSpot> spots;
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1) return spots;
    const QSize size = picture.size();
    // The pixel limit: larger pictures are searched in a reduced copy; boxes are fractions anyway.
    const qint64 pixels = qint64(size.width()) * size.height();
    const double reduce = pixels > kMostPixelsToRead ? std::sqrt(double(kMostPixelsToRead) / pixels) : 1.0;
    const QImage searched = reduce < 1 ? picture.scaled(qRound(size.width() * reduce), qRound(size.height() * reduce),
                                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                       : picture;
    const QSize searchedSize = searched.size();

    // Faces and codes are looked for while the text is read.
    auto faces = std::async(std::launch::async, [&searched] { return platform::detectFaces(searched); });
    auto codes = std::async(std::launch::async, [&searched] { return platform::detectCodes(searched); });
    QList<platform::OcrLine> lines;
    std::exception_ptr failure;
    try {
        lines = joinedRows(readLines(searched));
    } catch (...) {
        failure = std::current_exception();
    }
    const QList<QRect> faceBoxes = faces.get();
    const QList<platform::DetectedCode> codeBoxes = codes.get();
    if (failure) std::rethrow_exception(failure);

    QList<PrivateSpot> textSpots;
    bool addressAbove = false;
    QRect above;
    for (const platform::OcrLine& line : lines) {
        QList<TextHit> hits = findInText(withPlusSigns(line.text));
        // The town and postcode under a street line belong to the address.
        const bool below = addressAbove && line.box.top() - above.bottom() < 1.5 * above.height() &&
                           std::abs(line.box.left() - above.left()) < 3 * above.height();
        if (hits.isEmpty() && below)
            if (const std::optional<TextHit> rest = addressGoesOn(line.text)) hits << *rest;
        addressAbove =
            std::any_of(hits.cbegin(), hits.cend(), [](const TextHit& h) { return h.kind == PrivateKind::address; });
        above = line.box;
        if (hits.isEmpty()) continue;
        const QList<std::optional<QRect>> boxes = characterBoxes(line);
        for (const TextHit& hit : hits) {
            QRect box;
            for (qsizetype i = hit.start; i < hit.start + hit.length && i < boxes.size(); ++i)
                if (boxes[i]) box = box.united(*boxes[i]);
            if (box.isEmpty()) box = line.box;
            const double characterWidth = double(box.width()) / std::max<qsizetype>(1, hit.length);
            textSpots << PrivateSpot{QUuid::createUuid(), hit.kind, textSpotRect(box, searchedSize, characterWidth),
                                     true};
        }
    }
    spots << merged(textSpots);
    for (const QRect& face : faceBoxes)
        spots << PrivateSpot{QUuid::createUuid(), PrivateKind::face, faceSpotRect(face, searchedSize), true};
    for (const platform::DetectedCode& code : codeBoxes)
        spots << PrivateSpot{QUuid::createUuid(), PrivateKind::code,
                             codeSpotRect(code.position.boundingRect(), searchedSize), true};
    return spots;
}

} // namespace kestrove
