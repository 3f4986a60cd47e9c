// How much of what is private the share-safely finder covers, and how fast, on pictures this
// program makes itself: lines of text in several fonts from 12 to 32 pixels, dark on light and
// light on dark; a 1920 × 1080 screenshot with a dark side panel and a chat; a letter; and a
// 4000 × 3000 photo with faces from 24 to 320 pixels (cut from a photograph Debian's OpenCV
// documentation ships) and two codes, one holding binary data. Each picture is written as PNG
// with its truth beside it (NAME.truth.json: kind and pixel box of every private detail).
//
// A detail counts as found when the boxes of its kind cover at least 95% of its ink; a box
// counts as right when at least 30% of it lies on a detail of its kind. The time of the finder
// is set beside the time of the tesseract command alone reading the same file with the same
// languages (tesseract FILE - -l eng+tur), the best of three runs each. Last, each covered copy
// is read back with the tesseract command, and every detail whose text it still shows is counted.
//
//   bench_privacy_corpus [folder [only]]   (default: ./privacy-corpus; only: pictures whose name holds it)
#include "platform/images/Faces.h"
#include "privacy/PrivateFinder.h"
#include "privacy/Redaction.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>

#include <BitMatrix.h>
#include <MultiFormatWriter.h>

#include <algorithm>
#include <cstdio>
#include <map>

using kestrove::PrivateKind;
using kestrove::PrivateSpot;

namespace {

struct Truth {
    PrivateKind kind;
    QRectF box;
    QString text;
};

struct Sample {
    QString name;
    QImage image;
    QList<Truth> truth;
    bool timed = false; // compared with the tesseract command
};

const char* kindName(PrivateKind kind)
{
    switch (kind) {
    case PrivateKind::face: return "face";
    case PrivateKind::name: return "name";
    case PrivateKind::phone: return "phone";
    case PrivateKind::email: return "email";
    case PrivateKind::address: return "address";
    case PrivateKind::card: return "card";
    case PrivateKind::iban: return "iban";
    case PrivateKind::nationalID: return "nationalID";
    case PrivateKind::code: return "code";
    case PrivateKind::manual: return "manual";
    }
    return "?";
}

// One piece of a line: plain text, or a private detail of a kind.
struct Piece {
    QString text;
    std::optional<PrivateKind> kind;
};
using Line = QList<Piece>;

Piece plain(const QString& text)
{
    return {text, std::nullopt};
}
Piece secret(PrivateKind kind, const QString& text)
{
    return {text, kind};
}
QString u(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Draws the pieces from the baseline at (x, y) and notes where each detail's ink lies.
void drawLine(QPainter& p, const QFont& font, QPointF at, const Line& line, QList<Truth>& truth)
{
    p.setFont(font);
    const QFontMetricsF metrics(font);
    QString before;
    for (const Piece& piece : line) {
        const double x = at.x() + metrics.horizontalAdvance(before);
        p.drawText(QPointF(x, at.y()), piece.text);
        if (piece.kind) {
            QRectF ink = metrics.tightBoundingRect(piece.text);
            ink.translate(x, at.y());
            truth << Truth{*piece.kind, ink, piece.text};
        }
        before += piece.text;
    }
}

// The details the text pictures are made of: every kind, names of many origins.
QList<Line> detailLines()
{
    using K = PrivateKind;
    return {
        {plain("Booked by "), secret(K::name, "Priya Patel"), plain(" for two nights")},
        {plain("Contact: "), secret(K::email, "anna.smit@example.co.uk")},
        {plain("Hi "), secret(K::name, "Laszlo"), plain(", the files are ready.")},
        {plain("Card "), secret(K::card, "4111 1111 1111 1111"), plain(" exp 08/27")},
        {plain("IBAN "), secret(K::iban, "DE89 3704 0044 0532 0130 00")},
        {plain("Signed: "), secret(K::name, "Fiona Gallagher")},
        {plain("Call me on "), secret(K::phone, "+44 20 7946 0958"), plain(" after six")},
        {plain("TC Kimlik No: "), secret(K::nationalID, "10000000146")},
        {plain("Ship to "), secret(K::address, "12 Clifton Road, Bristol BS8 4QT")},
        {plain("Meeting with "), secret(K::name, "Wei Zhang"), plain(" at noon")},
        {secret(K::name, u(u"Lucía Fernández")), plain(" wrote:")},
        {plain("Mobil: "), secret(K::phone, "0532 123 45 67")},
        {plain("From "), secret(K::name, "Mohammed Al-Sayed")},
        {plain("Adres: "), secret(K::address, u(u"Caferağa Mah. Moda Cad. No: 12 Kadıköy/İstanbul"))},
        {plain("Sent to "), secret(K::email, "j.okafor@mail.example.org")},
        {secret(K::name, "JOHN SMITH"), plain(" - ACCOUNT HOLDER")},
        {plain("Dear "), secret(K::name, u(u"Zeynep Öztürk")), plain(",")},
        {plain("Office: "), secret(K::address, "1600 Amphitheatre Parkway, Mountain View, CA 94043")},
        {plain("Payee "), secret(K::name, "Siobhan O'Neill"), plain(" / "),
         secret(K::iban, "GB82 WEST 1234 5698 7654 32")},
        {plain("Phone "), secret(K::phone, "(650) 253-0000")},
        {plain("Visit "), secret(K::address, u(u"Hauptstraße 5, 10115 Berlin"))},
        {plain("Guest: "), secret(K::name, "Anna van der Berg")},
    };
}

// Ordinary lines that hold nothing private, so that wrong boxes show.
QList<Line> plainLines()
{
    return {
        {plain("The meeting moved to the second floor.")},
        {plain("Total amount due: 42.00 EUR")},
        {plain("Order 2024-118 was shipped on Monday")},
        {plain("Grace Period ends in May")},
        {plain("Name Price Quantity Total")},
        {plain("Thank you for your order!")},
        {plain("Hello World, Dear Customer")},
        {plain("Mark as read or Will you join the New York office?")},
        {plain("Page 2 of 5 - Rose Garden Hotel")},
        {plain("Toplam tutar: 120 TL, Teslimat Adresi")},
    };
}

QImage canvas(QSize size, QColor background)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    return image;
}

QStringList fonts()
{
    QStringList found;
    for (const char* family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Nimbus Sans", "Nimbus Roman"})
        if (QFontDatabase::hasFamily(QString::fromLatin1(family))) found << QString::fromLatin1(family);
    return found;
}

// Every detail line with the plain ones between them, in one font and size, on light or dark.
QList<Sample> textSamples()
{
    QList<Sample> samples;
    const QList<Line> details = detailLines();
    const QList<Line> plains = plainLines();
    int turn = 0;
    for (const QString& family : fonts()) {
        for (int size : {12, 14, 16, 20, 24, 32}) {
            for (bool dark : {false, true}) {
                // Each picture takes a different run of details so that all of them meet all sizes.
                QList<Line> lines;
                for (int i = 0; i < 8; ++i) {
                    lines << details[(turn * 8 + i) % details.size()];
                    if (i % 3 == 2) lines << plains[(turn + i) % plains.size()];
                }
                ++turn;
                QFont font(family);
                font.setPixelSize(size);
                const double step = size * 2.2;
                Sample sample;
                sample.name = QStringLiteral("text-%1-%2-%3")
                                  .arg(QString(family).remove(u' ').toLower())
                                  .arg(size)
                                  .arg(dark ? "dark" : "light");
                sample.image = canvas(QSize(std::max(900, size * 52), int(step * (lines.size() + 1))),
                                      dark ? QColor(30, 31, 34) : QColor(Qt::white));
                QPainter p(&sample.image);
                p.setPen(dark ? QColor(225, 226, 230) : QColor(20, 20, 20));
                for (int i = 0; i < lines.size(); ++i)
                    drawLine(p, font, QPointF(size * 1.5, step * (i + 1)), lines[i], sample.truth);
                samples << sample;
            }
        }
    }
    return samples;
}

// A desktop: a dark side panel of contacts in 15 px text, a light chat in 16 px text.
Sample screenshot()
{
    using K = PrivateKind;
    Sample s{QStringLiteral("screenshot-1920x1080"), canvas(QSize(1920, 1080), QColor(250, 250, 250)), {}, true};
    QPainter p(&s.image);
    p.fillRect(QRect(0, 0, 340, 1080), QColor(32, 34, 37));
    p.fillRect(QRect(340, 0, 1580, 56), QColor(235, 236, 240));
    QFont panel(QStringLiteral("DejaVu Sans"));
    panel.setPixelSize(15);
    p.setPen(QColor(220, 221, 222));
    const QList<Line> contacts = {
        {secret(K::name, "Priya Patel")},
        {secret(K::email, "anna.smit@example.co.uk")},
        {secret(K::name, "Wei Zhang")},
        {secret(K::phone, "+44 20 7946 0958")},
        {secret(K::name, "Fiona Gallagher")},
        {secret(K::name, u(u"Lucía Fernández"))},
        {secret(K::name, "Mohammed Al-Sayed")},
        {secret(K::email, "m.alsayed@example.com")},
        {plain("Settings")},
        {plain("Archived chats")},
    };
    for (int i = 0; i < contacts.size(); ++i) drawLine(p, panel, QPointF(24, 100 + i * 44), contacts[i], s.truth);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(18);
    p.setPen(QColor(30, 30, 30));
    drawLine(p, title, QPointF(370, 36), {plain("Chat with "), secret(K::name, "Laszlo Kovacs")}, s.truth);
    QFont chat(QStringLiteral("DejaVu Sans"));
    chat.setPixelSize(16);
    const QList<Line> messages = {
        {plain("Hi "), secret(K::name, "Laszlo"), plain(", can you send the payment details?")},
        {plain("Sure. Card "), secret(K::card, "5555 5555 5555 4444"), plain(", or IBAN "),
         secret(K::iban, "DE89 3704 0044 0532 0130 00")},
        {plain("And the delivery address?")},
        {secret(K::address, "221B Baker Street, London NW1 6XE")},
        {plain("Call me at "), secret(K::phone, "0532 123 45 67"), plain(" if the courier is late.")},
        {plain("Thanks! Mail the invoice to "), secret(K::email, "laszlo.kovacs@example.hu")},
        {plain("Will do. See you on Friday.")},
    };
    for (int i = 0; i < messages.size(); ++i) {
        const QRect bubble(380, 110 + i * 80, 1100, 52);
        p.fillRect(bubble, i % 2 ? QColor(220, 240, 255) : QColor(238, 238, 238));
        drawLine(p, chat, QPointF(bubble.left() + 18, bubble.top() + 32), messages[i], s.truth);
    }
    return s;
}

// A letter at 150 dots per inch: the sender's address block, the greeting, account details.
Sample letter()
{
    using K = PrivateKind;
    Sample s{QStringLiteral("letter-a4"), canvas(QSize(1240, 1754), Qt::white), {}, false};
    QPainter p(&s.image);
    p.setPen(QColor(15, 15, 15));
    QFont body(QStringLiteral("DejaVu Serif"));
    body.setPixelSize(22);
    const QList<Line> lines = {
        {secret(K::name, "Fiona Gallagher")},
        {secret(K::address, "12 Clifton Road")},
        {secret(K::address, "Bristol BS8 4QT")},
        {plain("")},
        {plain("Dear "), secret(K::name, "Mr Okafor"), plain(",")},
        {plain("Please pay the deposit into the account below.")},
        {plain("IBAN: "), secret(K::iban, "GB82 WEST 1234 5698 7654 32")},
        {plain("If anything is unclear, call "), secret(K::phone, "+44 117 496 0123")},
        {plain("or write to "), secret(K::email, "fiona.gallagher@example.co.uk")},
        {plain("Yours sincerely,")},
        {secret(K::name, "Fiona Gallagher")},
    };
    for (int i = 0; i < lines.size(); ++i) drawLine(p, body, QPointF(120, 200 + i * 48), lines[i], s.truth);
    // "Mr" is a title, not part of what must be covered.
    for (Truth& t : s.truth)
        if (t.kind == K::name && t.box.top() > 200 + 3 * 48 && t.box.top() < 200 + 5 * 48) {
            const QFontMetricsF metrics(body);
            t.box.setLeft(t.box.left() + metrics.horizontalAdvance(QStringLiteral("Mr ")));
        }
    return s;
}

QImage qrImage(const std::wstring& payload, int side)
{
    const auto bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(payload, side, side);
    QImage image(bits.width(), bits.height(), QImage::Format_RGB32);
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x) image.setPixel(x, y, bits.get(x, y) ? 0xFF000000 : 0xFFFFFFFF);
    return image;
}

// A 4000 × 3000 photo: a street scene with faces of many sizes and two codes.
Sample photo()
{
    Sample s{QStringLiteral("photo-4000x3000"), {}, {}, true};
    const QString data = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/");
    s.image = QImage(data + QStringLiteral("building.jpg"))
                  .convertToFormat(QImage::Format_RGB32)
                  .scaled(4000, 3000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage source(data + QStringLiteral("messi5.jpg"));
    if (s.image.isNull() || source.isNull()) return s;
    QList<QRect> found = kestrove::platform::detectFaces(source);
    if (found.isEmpty()) return s;
    std::sort(found.begin(), found.end(), [](const QRect& a, const QRect& b) { return a.width() > b.width(); });
    const QRect face = found.first();
    // The head with some of its surroundings, as a person stands in a photo.
    const QRect cut =
        face.adjusted(-face.width() / 3, -face.height() / 3, face.width() / 3, face.height() / 2) & source.rect();
    QPainter p(&s.image);
    int x = 150;
    int row = 0;
    for (int side : {24, 28, 32, 40, 48, 56, 64, 80, 96, 120, 160, 200, 260, 320}) {
        const double scale = double(side) / face.width();
        const QImage head = source.copy(cut).scaled(qRound(cut.width() * scale), qRound(cut.height() * scale),
                                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (x + head.width() > 3900) {
            x = 150;
            ++row;
        }
        const QPoint at(x, 300 + row * 900);
        p.drawImage(at, head);
        const QPointF offset = QPointF(face.topLeft() - cut.topLeft()) * scale;
        s.truth << Truth{PrivateKind::face, QRectF(at + offset, QSizeF(face.size()) * scale), {}};
        x += head.width() + 160;
    }
    const QImage text = qrImage(L"https://example.org/ticket/83721", 360);
    p.drawImage(3300, 2450, text);
    s.truth << Truth{PrivateKind::code, QRectF(3300, 2450, text.width(), text.height()), {}};
    std::wstring binary;
    for (wchar_t c : {0x01, 0x02, 0x7f, 0x80, 0xfe, 0xff, 0x00, 0x1b}) binary += c;
    const QImage data8 = qrImage(binary + binary, 300);
    p.drawImage(2800, 2500, data8);
    s.truth << Truth{PrivateKind::code, QRectF(2800, 2500, data8.width(), data8.height()), {}};
    return s;
}

void writeTruth(const QString& folder, const Sample& s)
{
    QJsonArray items;
    for (const Truth& t : s.truth)
        items << QJsonObject{
            {"kind", kindName(t.kind)},
            {"box", QJsonArray{qRound(t.box.x()), qRound(t.box.y()), qRound(t.box.width()), qRound(t.box.height())}}};
    QFile file(QDir(folder).filePath(s.name + QStringLiteral(".truth.json")));
    if (file.open(QIODevice::WriteOnly))
        file.write(
            QJsonDocument(QJsonObject{{"width", s.image.width()}, {"height", s.image.height()}, {"details", items}})
                .toJson());
    s.image.save(QDir(folder).filePath(s.name + QStringLiteral(".png")));
}

// The share of a rectangle that a set of rectangles covers, counted on a coarse grid.
double covered(const QRectF& target, const QList<QRectF>& boxes)
{
    const int steps = 24;
    int inside = 0;
    for (int i = 0; i < steps; ++i)
        for (int j = 0; j < steps; ++j) {
            const QPointF point(target.left() + (i + 0.5) * target.width() / steps,
                                target.top() + (j + 0.5) * target.height() / steps);
            if (std::any_of(boxes.cbegin(), boxes.cend(), [&](const QRectF& b) { return b.contains(point); })) ++inside;
        }
    return double(inside) / (steps * steps);
}

struct Score {
    int details = 0, found = 0, boxes = 0, right = 0;
};

double seconds(const std::function<void()>& run)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("privacy-corpus");
    QDir().mkpath(folder);

    QList<Sample> samples = textSamples();
    samples << screenshot() << letter() << photo();
    if (argc > 2) {
        const QString only = QString::fromLocal8Bit(argv[2]);
        samples.erase(
            std::remove_if(samples.begin(), samples.end(), [&](const Sample& s) { return !s.name.contains(only); }),
            samples.end());
    }

    std::map<PrivateKind, Score> scores;
    int readable = 0, readableAfter = 0;
    // Letters and digits only, as a detail's text is looked for in what the command read.
    const auto bare = [](const QString& text) {
        QString out;
        for (QChar c : text)
            if (c.isLetterOrNumber()) out += c.toLower();
        return out;
    };
    const auto tesseractText = [&](const QString& file) {
        QProcess process;
        process.start(QStringLiteral("tesseract"),
                      {file, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("eng+tur")});
        process.waitForFinished(-1);
        return bare(QString::fromUtf8(process.readAllStandardOutput()));
    };
    std::printf("%-34s %8s %8s %8s\n", "picture", "finder s", "tess. s", "ratio");
    for (const Sample& s : samples) {
        writeTruth(folder, s);
        QList<PrivateSpot> spots;
        QElapsedTimer timer;
        timer.start();
        spots = kestrove::findSpots(s.image);
        double finder = timer.nsecsElapsed() / 1e9;
        for (const Truth& t : s.truth) {
            QList<QRectF> boxes;
            for (const PrivateSpot& spot : spots)
                if (spot.kind == t.kind)
                    boxes << QRectF(spot.rect.x() * s.image.width(), spot.rect.y() * s.image.height(),
                                    spot.rect.width() * s.image.width(), spot.rect.height() * s.image.height());
            Score& score = scores[t.kind];
            ++score.details;
            if (covered(t.box, boxes) >= 0.95)
                ++score.found;
            else
                std::printf("  missed %s in %s at %d,%d: %s\n", kindName(t.kind), qPrintable(s.name), int(t.box.x()),
                            int(t.box.y()), qPrintable(t.text));
        }
        for (const PrivateSpot& spot : spots) {
            const QRectF box(spot.rect.x() * s.image.width(), spot.rect.y() * s.image.height(),
                             spot.rect.width() * s.image.width(), spot.rect.height() * s.image.height());
            double on = 0;
            for (const Truth& t : s.truth)
                if (t.kind == spot.kind) {
                    const QRectF both = box & t.box.adjusted(-t.box.height() / 2, -t.box.height() / 2,
                                                             t.box.height() / 2, t.box.height() / 2);
                    on += both.width() * both.height();
                }
            Score& score = scores[spot.kind];
            ++score.boxes;
            if (on >= 0.3 * box.width() * box.height())
                ++score.right;
            else
                std::printf("  wrong %s box in %s at %d,%d\n", kindName(spot.kind), qPrintable(s.name), int(box.x()),
                            int(box.y()));
        }
        const QString file = QDir(folder).filePath(s.name + QStringLiteral(".png"));
        const QString safe = QDir(folder).filePath(s.name + QStringLiteral(" safe.png"));
        kestrove::redact(s.image, spots).save(safe);
        const QString before = tesseractText(file);
        const QString after = tesseractText(safe);
        for (const Truth& t : s.truth) {
            if (t.text.isEmpty() || !before.contains(bare(t.text))) continue;
            ++readable;
            if (after.contains(bare(t.text))) {
                ++readableAfter;
                std::printf("  still readable in %s: %s\n", qPrintable(s.name), qPrintable(t.text));
            }
        }
        if (!s.timed) continue;
        finder = std::min(finder, seconds([&] { kestrove::findSpots(s.image); }));
        const double tesseract = seconds([&] {
            QProcess process;
            process.start(QStringLiteral("tesseract"),
                          {file, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("eng+tur")});
            process.waitForFinished(-1);
        });
        std::printf("%-34s %8.2f %8.2f %8.2f\n", qPrintable(s.name), finder, tesseract, finder / tesseract);
    }
    std::printf("\ndetails the tesseract command reads in the pictures: %d; in their covered copies: %d\n", readable,
                readableAfter);
    std::printf("\n%-12s %8s %8s %8s %8s\n", "kind", "details", "recall", "boxes", "precision");
    for (const auto& [kind, score] : scores)
        std::printf("%-12s %8d %8.3f %8d %8.3f\n", kindName(kind), score.details,
                    score.details ? double(score.found) / score.details : 0.0, score.boxes,
                    score.boxes ? double(score.right) / score.boxes : 0.0);
    return 0;
}
