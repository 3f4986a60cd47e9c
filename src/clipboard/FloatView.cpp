/*
 * Shows the shelf's model as a fanned stack or a grid and turns user actions into changes of it.
 * The model's changed signal leads to rebuild, which refreshes the title, switches between stack
 * and grid and makes the grid cells anew. After changing the model, the handlers emit
 * resizeRequested, in that order, because the new size depends on the new files and open state.
 * Pictures fetch their thumbnail each time they paint, and transparent drag handles laid over them
 * take the mouse.
 */
#include "clipboard/FloatView.h"

#include "clipboard/ClipWidgets.h"
#include "clipboard/DragHandle.h"
#include "clipboard/FloatModel.h"
#include "clipboard/Thumbnails.h"
#include "core/Colour.h"
#include "core/Format.h"
#include "core/Texts.h"
#include "platform/desktop/Icons.h"

#include <QDragEnterEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kestrove {

namespace {

QPixmap fileIcon(const QUrl& url, int side)
{
    // Built on first use, when the application object that icons need exists.
    static QFileIconProvider provider;
    return provider.icon(QFileInfo(url.toLocalFile())).pixmap(side, side);
}

// One file's picture in `box`: its thumbnail rounded and shadowed, else its icon inset by 8.
void drawThumb(QPainter& painter, const QRectF& box, const QImage& thumb, const QUrl& url)
{
    if (thumb.isNull()) {
        const QRectF inner = box.adjusted(8, 8, -8, -8);
        const QPixmap icon = fileIcon(url, int(inner.width()));
        // The icon may come back smaller than asked for, so it is scaled to the inner box, up or
        // down, with its proportions kept.
        const QSizeF size = QSizeF(icon.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        painter.drawPixmap(QRectF(inner.center() - QPointF(size.width() / 2, size.height() / 2), size), icon,
                           QRectF(icon.rect()));
        return;
    }
    // A 400 × 200 thumbnail in a 112 box becomes 112 × 56, centred.
    const QSizeF size = QSizeF(thumb.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
    // A soft shadow below the picture.
    for (int i = 6; i >= 1; --i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(0.4 * 255 / 6)));
        painter.drawRoundedRect(target.translated(0, 3).adjusted(-i, -i, i, i), 8 + i, 8 + i);
    }
    QPainterPath path;
    path.addRoundedRect(target, 8, 8);
    // Save and restore keep the rounded clip from staying on the caller's painter.
    painter.save();
    painter.setClipPath(path);
    painter.drawImage(target, thumb);
    painter.restore();
}

// The fanned stack of up to three files.
class StackPicture final : public QWidget {
public:
    // Holds the model by reference and reads its files at each paint, so a change of files needs
    // only an update().
    StackPicture(FloatModel& model, std::function<QImage(const QUrl&)> thumb, QWidget* parent)
        : QWidget(parent), model_(model), thumb_(std::move(thumb))
    {
        setAccessibleName(localize("Drag out all files"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        struct Place {
            qreal angle, dx, dy;
        };
        // Indexed by file position: the first lies upright, the second is turned 7 degrees
        // clockwise and the third 6 degrees the other way.
        constexpr Place places[] = {{0, 0, 2}, {7, 8, -3}, {-6, -8, -2}};
        const QList<QUrl>& files = model_.files();
        const int shown = int(std::min<qsizetype>(files.size(), 3));
        // Drawn from the back, so the first file ends on top. With one file only the upright place
        // is used, and with none nothing is drawn.
        for (int i = shown - 1; i >= 0; --i) {
            painter.save();
            // Moving before rotating turns each picture about its own centre, which is why its box
            // runs from -56 to 56.
            painter.translate(QRectF(rect()).center() + QPointF(places[i].dx, places[i].dy));
            painter.rotate(places[i].angle);
            drawThumb(painter, QRectF(-56, -56, 112, 112), thumb_(files[i]), files[i]);
            painter.restore();
        }
    }

private:
    FloatModel& model_;
    std::function<QImage(const QUrl&)> thumb_;
};

// The picture of one grid cell, bound to its URL for life; a changed list gets new cells instead.
class CellPicture final : public QWidget {
public:
    CellPicture(QUrl url, std::function<QImage(const QUrl&)> thumb, QWidget* parent)
        : QWidget(parent), url_(std::move(url)), thumb_(std::move(thumb))
    {
        setFixedSize(92, 92);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Leaves an 84 × 84 box in the 92 square, with more room below, where the shadow falls.
        drawThumb(painter, QRectF(rect()).adjusted(4, 2, -4, -6), thumb_(url_), url_);
    }

private:
    QUrl url_;
    std::function<QImage(const QUrl&)> thumb_;
};

} // namespace

FloatView::FloatView(FloatModel& model, Thumbnails& thumbnails, QWidget* parent)
    : QWidget(parent), model_(model), thumbnails_(thumbnails)
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    title_ = new QLabel(this);
    title_->setFont(panelFont(13, QFont::DemiBold));
    QPalette white = title_->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    title_->setPalette(white);
    // Lets the label shrink below its text's width, so a long name cannot widen the view or push
    // the buttons out.
    title_->setMinimumWidth(10);
    titleRow->addWidget(title_, 1);
    stackButton_ = new SymbolButton(QStringLiteral("rectangle.stack"), localize("Stack"), {22, 22},
                                    12 * platform::iconScale, this);
    dismissButton_ =
        new SymbolButton(QStringLiteral("xmark"), localize("Dismiss"), {22, 22}, 12 * platform::iconScale, this);
    titleRow->addWidget(stackButton_);
    titleRow->addWidget(dismissButton_);
    layout->addLayout(titleRow);
    connect(stackButton_, &QAbstractButton::clicked, this, [this] {
        model_.setOpen(false);
        Q_EMIT resizeRequested();
    });
    connect(dismissButton_, &QAbstractButton::clicked, this, [this] {
        // With the list empty, the resize request makes the panel hide itself.
        model_.setFiles({});
        model_.setOpen(false);
        Q_EMIT resizeRequested();
    });

    const auto thumb = [this](const QUrl& url) { return thumbFor(url); };
    stack_ = new StackPicture(model_, thumb, this);
    // A child of the stack but in no layout, so its geometry is set by hand in rebuild and
    // paintEvent.
    stackHandle_ = new DragHandle(stack_);
    connect(stackHandle_, &DragHandle::clicked, this, &FloatView::stackClicked);
    layout->addWidget(stack_, 1);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid widget follows the viewport's width, which lets its layout centre the cells.
    scroll_->setWidgetResizable(true);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    grid_ = new QWidget;
    scroll_->setWidget(grid_);
    layout->addWidget(scroll_, 1);

    connect(&model_, &FloatModel::changed, this, &FloatView::rebuild);
    // A repaint is enough to replace an icon with a finished thumbnail, since painting asks for it
    // again.
    connect(&thumbnails_, &Thumbnails::ready, this, [this] {
        stack_->update();
        grid_->update();
        for (QWidget* child : grid_->findChildren<QWidget*>()) child->update();
    });
    // The model may hold files already, and its signal only tells of later changes.
    rebuild();
}

QString FloatView::title() const
{
    const QList<QUrl>& files = model_.files();
    if (files.size() == 1) return QFileInfo(files.first().toLocalFile()).fileName();
    return format(localize("%d files"), int(files.size()));
}

QImage FloatView::thumbFor(const QUrl& url)
{
    // A null image is a valid answer: drawThumb then shows the file's icon.
    return thumbnails_.thumbnail(url.toLocalFile());
}

void FloatView::stackClicked()
{
    const QList<QUrl>& files = model_.files();
    // Two or more files open the grid, a single one is opened itself, and an empty shelf ignores
    // the click.
    if (files.size() >= 2) {
        model_.setOpen(true);
        Q_EMIT resizeRequested();
    } else if (files.size() == 1) {
        Q_EMIT openRequested(files.first());
    }
}

QList<DragHandle*> FloatView::cellHandles() const
{
    QList<DragHandle*> handles;
    // Relies on the object name rebuild gives each cell. Direct children come in the order they
    // were added, which is file order.
    for (QWidget* cell : grid_->findChildren<QWidget*>(QStringLiteral("cell"), Qt::FindDirectChildrenOnly))
        handles << cell->findChild<DragHandle*>();
    return handles;
}

QList<SymbolButton*> FloatView::cellDeletes() const
{
    QList<SymbolButton*> buttons;
    for (QWidget* cell : grid_->findChildren<QWidget*>(QStringLiteral("cell"), Qt::FindDirectChildrenOnly))
        buttons << cell->findChild<SymbolButton*>();
    return buttons;
}

void FloatView::rebuild()
{
    const QList<QUrl>& files = model_.files();
    const bool open = model_.isOpen();
    // Cut in the middle, so that both the start of a name and its extension stay readable.
    title_->setText(QFontMetrics(title_->font()).elidedText(title(), Qt::ElideMiddle, 250));
    stackButton_->setVisible(open);
    stack_->setVisible(!open);
    scroll_->setVisible(open);
    stackHandle_->files = files;
    // The layout may not have given the stack its final size yet; paintEvent corrects the handle
    // later.
    stackHandle_->setGeometry(stack_->rect());
    stack_->update();

    // The grid's cells, made anew for the files now on the shelf.
    // A cell's own delete button may be what asked for this: its cell goes once that click has
    // been handled.
    for (QWidget* cell : grid_->findChildren<QWidget*>(QStringLiteral("cell"), Qt::FindDirectChildrenOnly)) {
        cell->hide();
        // Taken out of the grid at once, so cellHandles and cellDeletes find only current cells
        // while the old ones wait for deletion.
        cell->setParent(nullptr);
        cell->deleteLater();
    }
    // A widget holds one layout at a time, so the old one must go before a new QGridLayout can be
    // installed. A closed shelf is left with an empty grid.
    delete grid_->layout();
    if (!open) return;
    auto* cells = new QGridLayout(grid_);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(10);
    cells->setVerticalSpacing(8);
    cells->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const auto thumb = [this](const QUrl& url) { return thumbFor(url); };
    for (qsizetype i = 0; i < files.size(); ++i) {
        // A copy, because the click handlers below capture it and outlast this loop, and the
        // delete handler changes the list itself.
        const QUrl url = files[i];
        auto* cell = new QWidget(grid_);
        cell->setObjectName(QStringLiteral("cell"));
        cell->setFixedSize(108, 112);
        auto* picture = new CellPicture(url, thumb, cell);
        // Centres the 92-wide picture in the 108-wide cell: 8 on either side.
        picture->move(8, 0);
        // Created after the picture, so it lies above it and receives the presses.
        auto* handle = new DragHandle(cell);
        handle->files = {url};
        handle->setGeometry(picture->geometry());
        connect(handle, &DragHandle::clicked, this, [this, url] { Q_EMIT openRequested(url); });
        auto* remove = new SymbolButton(QStringLiteral("xmark.circle.fill"), localize("Delete"), {22, 22},
                                        14 * platform::iconScale, cell);
        // The picture's right edge is 99, so the button starts at 99 - 22 + 4 = 81 and reaches
        // slightly past it. Created after the handle, it lies above it and gets its own clicks.
        remove->move(picture->geometry().right() - 22 + 4, -2 + 2);
        connect(remove, &QAbstractButton::clicked, this, [this, url] {
            model_.remove(url);
            Q_EMIT resizeRequested();
        });
        auto* name = new QLabel(cell);
        name->setFont(panelFont(11));
        name->setPalette(title_->palette());
        name->setAlignment(Qt::AlignHCenter);
        name->setText(
            QFontMetrics(name->font()).elidedText(QFileInfo(url.toLocalFile()).fileName(), Qt::ElideMiddle, 104));
        name->setGeometry(0, 96, 108, 16);
        // Filled row by row: the file at position 4 goes to row 1, column 1. Three cells and two
        // gaps take 344 of the 346 points between the margins.
        cells->addWidget(cell, int(i / 3), int(i % 3));
    }
}

void FloatView::paintEvent(QPaintEvent*)
{
    // Keep the stack's handle over the whole stack as the panel changes size.
    if (stackHandle_->geometry() != stack_->rect()) stackHandle_->setGeometry(stack_->rect());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(darkBackground());
    painter.drawRoundedRect(card, 22, 22);
    const qreal line = target_ ? 3 : 1;
    painter.setPen(QPen(target_ ? brandColour() : QColor(255, 255, 255, 31), line));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen so the whole stroke stays inside the card: a 3-point line moves in by
    // 1.5 and its radius becomes 20.5.
    painter.drawRoundedRect(card.adjusted(line / 2, line / 2, -line / 2, -line / 2), 22 - line / 2, 22 - line / 2);
}

void FloatView::dragEnterEvent(QDragEnterEvent* event)
{
    // Any kind of URL lights the border here; dropEvent picks out the local files.
    if (!event->mimeData()->hasUrls()) return;
    target_ = true;
    update();
    event->acceptProposedAction();
}

void FloatView::dragLeaveEvent(QDragLeaveEvent*)
{
    target_ = false;
    update();
}

void FloatView::dropEvent(QDropEvent* event)
{
    // A drop arrives without a leave event, so the highlight must be cleared here too.
    target_ = false;
    update();
    QList<QUrl> files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url;
    // A drop of web links alone is refused and leaves the shelf as it was.
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    // Files already present leave the model silent, and the resize request is then a plain refit
    // to the same size.
    model_.merge(files);
    Q_EMIT resizeRequested();
    event->acceptProposedAction();
}

} // namespace kestrove
