/*
 * Lets the user draw marks over a reduced picture and passes the finished list to jobs that work
 * from the file itself. AnnotateCanvas paints and turns left-button drags into signals;
 * AnnotateView turns those into marks in unit coordinates, which fit the picture at any size. The
 * mark being drawn sits in live_ and moves to marks_ when the drag ends. The canvas reads both
 * through pointers, so it shows a change after an update(), and refresh() brings the other widgets
 * in line with the state.
 */
#include "editors/AnnotateView.h"

#include "core/Texts.h"
#include "tools/EditorJobs.h"
#include "tools/Pictures.h"
#include "tools/ToolError.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>

namespace kestrove {

namespace {

// The picker's segments are made in this order, and chooseTool sets the current segment from the
// tool's enum value, so both orders have to agree.
constexpr Mark::Tool kTools[] = {Mark::Tool::arrow, Mark::Tool::circle, Mark::Tool::box, Mark::Tool::pen,
                                 Mark::Tool::text};

QString symbolOf(Mark::Tool tool)
{
    switch (tool) {
    case Mark::Tool::arrow: return QStringLiteral("arrow.up.right");
    case Mark::Tool::circle: return QStringLiteral("circle");
    case Mark::Tool::box: return QStringLiteral("rectangle");
    case Mark::Tool::pen: return QStringLiteral("pencil.tip");
    case Mark::Tool::text: return QStringLiteral("textformat");
    }
    return {};
}

// A click, or a drag this short, makes no arrow, circle or box.
constexpr double kShortestShape = 4;

} // namespace

const QStringList& markPalette()
{
    // The view starts with the first colour. The list is built once, so the returned reference
    // stays valid.
    static const QStringList palette{QStringLiteral("#E5341A"), QStringLiteral("#F0A73C"), QStringLiteral("#2E9A74"),
                                     QStringLiteral("#2F6FE0"), QStringLiteral("#1B1B20"), QStringLiteral("#FFFFFF")};
    return palette;
}

QSizeF annotateCanvasSize(QSize picture)
{
    // An empty picture gets the full canvas, which also avoids dividing by zero below.
    if (picture.width() < 1 || picture.height() < 1) return {760, 500};
    // The smaller ratio wins so that both sides fit: 4000 by 3000 gives min(0.19, 0.1667), a
    // canvas of about 667 by 500, and 100 by 100 grows to 500 by 500.
    const double scale = std::min(760.0 / picture.width(), 500.0 / picture.height());
    return {picture.width() * scale, picture.height() * scale};
}

// On a canvas 760 wide, x = 190 gives 0.25 and x = 800 gives 1. Drags can leave the canvas while
// the button is held, so such values do arrive here.
QPointF unitPoint(QPointF point, QSizeF canvas)
{
    const auto unit = [](double value, double length) {
        const double u = value / length;
        // Written as a negated test because NaN, as from 0 / 0, fails every comparison and would
        // slip past u <= 0.
        if (!(u > 0)) return 0.0; // negative or undefined
        return std::min(u, 1.0);
    };
    return {unit(point.x(), canvas.width()), unit(point.y(), canvas.height())};
}

void putPictureOnClipboard(const QImage& picture)
{
    // Holds its own copy of the picture, so it can run on another thread than the caller's.
    const auto write = [picture] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), png);
        data->setImageData(picture);
        // The clipboard takes ownership of the mime data, so it isn't deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
    };
    // A blocking queued call to the thread it is made from would deadlock, so the main thread
    // writes directly. Other threads wait until the write is done.
    if (QThread::currentThread() == qApp->thread())
        write();
    else
        QMetaObject::invokeMethod(qApp, write, Qt::BlockingQueuedConnection);
}

// The canvas is sized from the full picture, not from the preview, whose rounded size may have
// slightly different proportions.
AnnotateCanvas::AnnotateCanvas(QImage preview, QSize picture, QWidget* parent)
    : QWidget(parent), preview_(std::move(preview)), canvas_(annotateCanvasSize(picture))
{
    setFixedSize(sizeHint());
    setCursor(Qt::CrossCursor);
}

QSize AnnotateCanvas::sizeHint() const
{
    // Rounded up so that a canvas 666.7 wide isn't cut off; canvas_ keeps the exact size for the
    // coordinates.
    return {int(std::ceil(canvas_.width())), int(std::ceil(canvas_.height()))};
}

// Keeps the pointers and copies nothing: the list and the live mark have to outlive their use
// here, and their owner calls update() after changing them.
void AnnotateCanvas::setMarks(const QList<Mark>* marks, const std::optional<Mark>* live)
{
    marks_ = marks;
    live_ = live;
    update();
}

void AnnotateCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(), canvas_), 8, 8);
    p.setClipPath(clip);
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(int(std::ceil(canvas_.width() * dpr)), int(std::ceil(canvas_.height() * dpr)));
    // The scaled preview is kept between paints and remade when the device pixel size changes, for
    // instance on a screen with another ratio: 760 by 500 at 1.5 needs 1140 by 750.
    if (shown_.size() != pixels) {
        shown_ = QPixmap::fromImage(preview_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        shown_.setDevicePixelRatio(dpr);
    }
    // An empty source rectangle means the whole pixmap.
    p.drawPixmap(QRectF(QPointF(), canvas_), shown_, QRectF());
    if (marks_)
        for (const Mark& mark : *marks_) drawMark(p, canvas_.width(), canvas_.height(), mark);
    // Painted last, so the mark being drawn lies above the finished ones.
    if (live_ && *live_) drawMark(p, canvas_.width(), canvas_.height(), **live_);
}

void AnnotateCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    pressed_ = event->position();
    // Reports a drag of zero length at once, so a live mark exists even if the mouse never moves.
    Q_EMIT dragChanged(*pressed_, event->position());
}

void AnnotateCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed_) Q_EMIT dragChanged(*pressed_, event->position());
}

void AnnotateCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_) return;
    const QPointF pressed = *pressed_;
    // Cleared before the signal, so the press is already over for whatever the slots do.
    pressed_.reset();
    Q_EMIT dragEnded(pressed, event->position());
}

AnnotateView::AnnotateView(QString url, QImage preview, QSize picture, EditorHooks hooks, QList<Mark> marks,
                           QWidget* parent)
    : QWidget(parent),
      url_(std::move(url)),
      picture_(picture),
      hooks_(std::move(hooks)),
      marks_(std::move(marks)),
      colour_(markPalette().first())
{
    QVBoxLayout* column = editorColumn(*this, kWidth, 16);

    auto* toolRow = new QHBoxLayout;
    toolRow->setSpacing(14);
    QStringList titles;
    for (Mark::Tool tool : kTools) titles << markToolTitle(tool);
    tools_ = new SegmentedPicker(localize("Tool"), titles, 0, this);
    for (int i = 0; i < tools_->count(); ++i) tools_->segment(i)->setIcon(symbolIcon(symbolOf(kTools[i]), *this));
    toolRow->addWidget(tools_);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(2);
    for (const QString& hex : markPalette()) {
        auto* chip = new Swatch({hex}, this);
        connect(chip, &Swatch::clicked, this, [this, hex] { chooseColour(hex); });
        chips->addWidget(chip);
        swatches_ << chip;
    }
    toolRow->addLayout(chips);
    toolRow->addStretch(1);
    undo_ = new QPushButton(this);
    setSymbolLabel(*undo_, localize("Undo"), QStringLiteral("arrow.uturn.backward"));
    toolRow->addWidget(undo_);
    column->addLayout(toolRow);

    words_ = new QLineEdit(this);
    words_->setPlaceholderText(localize("Type the words, then click the picture"));
    words_->setMinimumHeight(30);
    column->addWidget(words_);

    canvas_ = new AnnotateCanvas(std::move(preview), picture_, this);
    // Both are members of this view, so the pointers hold while marks are added, removed or
    // replaced.
    canvas_->setMarks(&marks_, &live_);
    column->addWidget(canvas_, 0, Qt::AlignHCenter);

    auto* bottom = new QHBoxLayout;
    copy_ = new QPushButton(this);
    setSymbolLabel(*copy_, localize("Copy picture"), QStringLiteral("doc.on.doc"));
    copy_->setMinimumHeight(32);
    bottom->addWidget(copy_);
    buttons_ = new EditorButtons(
        localize("Save a copy"), false, hooks_.close, [this] { save(); }, this);
    bottom->addWidget(buttons_, 1);
    column->addLayout(bottom);

    connect(tools_, &SegmentedPicker::chosen, this, [this](int index) { chooseTool(kTools[index]); });
    connect(undo_, &QPushButton::clicked, this, &AnnotateView::undo);
    // The standard undo keys do the same as the button; undo() itself checks for an empty list, as
    // the shortcut isn't disabled with the button.
    auto* undoKey = new QShortcut(QKeySequence::Undo, this);
    connect(undoKey, &QShortcut::activated, this, &AnnotateView::undo);
    connect(copy_, &QPushButton::clicked, this, &AnnotateView::copyPicture);
    connect(canvas_, &AnnotateCanvas::dragChanged, this, &AnnotateView::dragChanged);
    connect(canvas_, &AnnotateCanvas::dragEnded, this, &AnnotateView::dragEnded);
    // Comes last because it touches the words field, swatches, buttons and canvas, which all have
    // to exist.
    refresh();
}

void AnnotateView::chooseTool(Mark::Tool tool)
{
    tool_ = tool;
    tools_->setCurrent(int(tool));
    refresh();
    if (tool_ == Mark::Tool::text) words_->setFocus();
}

void AnnotateView::chooseColour(const QString& colour)
{
    colour_ = colour;
    refresh();
}

// The first call of a drag creates the live mark with the tool and colour of that moment. After
// that a pen stroke gains a point per call, while the other shapes keep just their start and
// current end. Text has no live mark, since it is placed on release.
void AnnotateView::dragChanged(QPointF pressed, QPointF current)
{
    if (tool_ == Mark::Tool::text) return;
    const QSizeF size = canvas_->canvasSize();
    const QPointF p = unitPoint(current, size);
    if (!live_) {
        Mark mark;
        mark.tool = tool_;
        mark.points = {unitPoint(pressed, size), p};
        mark.colour = colour_;
        live_ = mark;
    }
    if (tool_ == Mark::Tool::pen)
        live_->points.append(p);
    else
        live_->points = {unitPoint(pressed, size), p};
    canvas_->update();
}

void AnnotateView::dragEnded(QPointF pressed, QPointF current)
{
    const QSizeF size = canvas_->canvasSize();
    if (tool_ == Mark::Tool::text) {
        // Blanks and tabs are cut from both ends, and words made of nothing else place no mark.
        // The field keeps its text, so the same words can be placed again.
        QString words = words_->text();
        const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (!words.isEmpty() && blank(words.front())) words.remove(0, 1);
        while (!words.isEmpty() && blank(words.back())) words.chop(1);
        if (!words.isEmpty()) {
            Mark mark;
            mark.tool = Mark::Tool::text;
            // Text goes where the button is released, not where it was pressed.
            mark.points = {unitPoint(current, size)};
            mark.text = words;
            mark.colour = colour_;
            marks_.append(mark);
        }
    } else if (live_) {
        // Measured in canvas points between start and end: a drag by (3, 4) is 5 long and stays,
        // one by (2, 2) is about 2.8 and is dropped. Pen strokes stay at any length, as they may
        // end where they began.
        const QPointF d = current - pressed;
        if (std::hypot(d.x(), d.y()) > kShortestShape || tool_ == Mark::Tool::pen) marks_.append(*live_);
    }
    live_.reset();
    refresh();
}

// Takes back the newest mark, which can also be one that was passed to the constructor.
void AnnotateView::undo()
{
    if (marks_.isEmpty()) return;
    marks_.removeLast();
    refresh();
}

// Call after a change to the tool, the colour or the finished marks. With no marks there is
// nothing to undo, copy or save, so those buttons are off.
void AnnotateView::refresh()
{
    words_->setVisible(tool_ == Mark::Tool::text);
    for (Swatch* chip : swatches_) chip->setOn(chip->colours().first() == colour_);
    undo_->setEnabled(!marks_.isEmpty());
    copy_->setEnabled(!marks_.isEmpty());
    buttons_->setSaveEnabled(!marks_.isEmpty());
    canvas_->update();
}

void AnnotateView::copyPicture()
{
    if (marks_.isEmpty()) return;
    // The job captures copies of the address and marks, so later edits don't reach it. It loads
    // the file again to draw at full size.
    hooks_.save([url = url_, marks = marks_](const JobContext&) {
        JobResult result;
        QImage picture;
        // A picture that can't be loaded or drawn becomes a failure in the result instead of an
        // exception leaving the job.
        try {
            picture = renderMarks(loadPicture(url).image, marks);
        } catch (const std::exception&) {
            result.failures << localize("This file can't be read");
            return result;
        }
        putPictureOnClipboard(picture);
        result.note = localize("Picture copied");
        return result;
    });
}

void AnnotateView::save()
{
    if (marks_.isEmpty()) return;
    // Works on copies as copyPicture does, and passes the one picture as a list.
    hooks_.save([url = url_, marks = marks_](const JobContext& ctx) { return annotateJob(ctx, {url}, marks); });
}

} // namespace kestrove
