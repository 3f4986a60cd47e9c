#pragma once

#include <QAbstractButton>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QThreadPool>
#include <QUuid>

#include <atomic>
#include <memory>

class QPdfDocument;

namespace kestrove {

// Thumbnails of the pages of one opened PDF, drawn on worker threads, a few at a time, so that
// the window never waits for a page. The document is shared with the workers and read only.
class PageThumbnails final : public QObject {
    Q_OBJECT

public:
    // Pages drawn at once; the PDF renderer lets one draw at a time, the others wait ready.
    static constexpr int kWorkers = 2;

    explicit PageThumbnails(std::shared_ptr<QPdfDocument> document, QObject* parent = nullptr);
    // Waits for the pages being drawn; those not started yet are dropped.
    ~PageThumbnails() override;

    // Asks for a page drawn to fit `pixels`, its aspect kept; `ready` comes with the ticket on
    // the main thread, a null image when the page can't be drawn. A dropped ticket is not drawn
    // if it hasn't started, and never reported.
    int request(int page, QSize pixels);
    void drop(int ticket);

    int pageCount() const { return pageCount_; }

Q_SIGNALS:
    void ready(int ticket, const QImage& image);

private:
    std::shared_ptr<QPdfDocument> document_;
    int pageCount_;
    QThreadPool pool_;
    int next_ = 0;
    QHash<int, std::shared_ptr<std::atomic_bool>> wanted_;
};

// One page of a grid: which page of the document it shows, turned how far, and whether chosen.
struct GridPage {
    QUuid id;
    int page = 0;
    int turn = 0;
    bool chosen = false;
};

class PageGrid;

// The cell of one page: its thumbnail on a white card, a border that marks the choice, and its
// place number below. It asks for its thumbnail the first time it is shown and keeps it.
class PageThumb final : public QAbstractButton {
    Q_OBJECT

public:
    PageThumb(PageGrid& grid, const GridPage& page, int number, QWidget* parent);
    ~PageThumb() override;

    const GridPage& page() const { return page_; }
    int number() const { return number_; }
    const QImage& thumbnail() const { return thumbnail_; }
    void setPage(const GridPage& page, int number);
    void setThumbnail(const QImage& image);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    PageGrid& grid_;
    GridPage page_;
    int number_;
    QImage thumbnail_;
    int ticket_ = -1;
    QPoint pressedAt_;
};

// The scrolling grid of five columns of page cells. Only the cells near the visible part are
// built; a cell scrolled far away is let go with its thumbnail and made again when it comes
// back, so a document of any length opens at once and holds only a few screens of pictures.
class PageGrid final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kColumns = 5;
    static constexpr int kGap = 14;
    static constexpr int kMargin = 2;
    // The thumbnail is drawn at twice the card's size.
    static constexpr QSize kThumbnailPixels{192, 248};

    // `card` is the size of a page's white card; `height` the height of the scrolled area.
    PageGrid(std::shared_ptr<QPdfDocument> document, QSize card, int height, bool draggable, QWidget* parent = nullptr);
    ~PageGrid() override;

    void setPages(const QList<GridPage>& pages);
    const QList<GridPage>& pages() const { return pages_; }
    QSize cardSize() const { return card_; }
    bool draggable() const { return draggable_; }
    PageThumbnails& thumbnails() { return thumbnails_; }

    // The cell at a place in the list, when it is built.
    PageThumb* cellAt(int index) const;
    QList<PageThumb*> builtCells() const;
    // Where the cell of a place is (and would be) inside the scrolled content.
    QRect cellRect(int index) const;

    // The cell's click and the text dropped on it; the owner changes the pages.
    void cellClicked(PageThumb& cell);
    void cellDropped(PageThumb& cell, const QStringList& texts);

Q_SIGNALS:
    void clicked(int index);
    void dropped(const QStringList& texts, int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    int indexOf(const PageThumb& cell) const;

    QSize card_;
    bool draggable_;
    PageThumbnails thumbnails_;
    QWidget* content_;
    QList<GridPage> pages_;
    QHash<QUuid, PageThumb*> cells_;
    QHash<int, QPointer<PageThumb>> waiting_;
    friend class PageThumb;
};

} // namespace kestrove
