#pragma once

#include "clipboard/Clip.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace kestrove {

class ClipStore;
class ClipList;
class ChipButton;
class Thumbnails;

// The inside of the clipboard panel: a dark 420 × 520 card with the search field, the kind
// chips, the Paused banner and the list of clips, or the intro while the history is off and
// empty. It follows the store live and is made anew for every showing, so the search, the
// chip and the highlight always start empty, on All and on the first row.
class ClipView final : public QWidget {
    Q_OBJECT

public:
    ClipView(ClipStore& store, Thumbnails& thumbnails, QWidget* parent = nullptr);

    static constexpr QSize cardSize{420, 520};

    const QString& query() const { return query_; }
    std::optional<Clip::Kind> kind() const { return kind_; }
    bool starredOnly() const { return starred_; }
    int selected() const { return selected_; }
    const QList<Clip>& visibleClips() const { return visible_; }
    bool showsIntro() const;
    bool bannerShown() const;

    // Copies the highlighted clip back; nothing when no row is highlighted.
    void copySelected();
    void turnOn();
    void toggleHistory();
    void chooseChip(std::optional<Clip::Kind> kind, bool starred);
    void select(int index);

    QLineEdit* searchField() const { return search_; }
    ClipList* list() const { return list_; }
    QToolButton* moreButton() const { return more_; }
    QMenu* moreMenu() const { return menu_; }
    QPushButton* bannerButton() const { return bannerButton_; }
    QLabel* bannerText() const { return bannerText_; }
    QPushButton* introTurnOn() const { return introOn_; }
    QPushButton* introNotNow() const { return introLater_; }
    const QList<ChipButton*>& chips() const { return chips_; }
    QLabel* emptyText() const { return empty_; }

Q_SIGNALS:
    void closeRequested();
    void copied();
    void copyFailed(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void buildMenu();

    ClipStore& store_;
    Thumbnails& thumbnails_;
    QString query_;
    std::optional<Clip::Kind> kind_;
    bool starred_ = false;
    int selected_ = 0;
    QList<Clip> visible_;

    QWidget* intro_;
    QPushButton* introLater_;
    QPushButton* introOn_;
    QWidget* main_;
    QLineEdit* search_;
    QToolButton* more_;
    QMenu* menu_;
    QList<ChipButton*> chips_;
    QWidget* banner_;
    QLabel* bannerText_;
    QPushButton* bannerButton_;
    ClipList* list_;
    QLabel* empty_;
};

// The list of the clipboard view: rows drawn only as they scroll into view.
class ClipList final : public QAbstractScrollArea {
    Q_OBJECT
public:
    ClipList(ClipStore& store, Thumbnails& thumbnails, QWidget* parent = nullptr);

    static constexpr int rowHeight = 52;
    static constexpr int rowSpacing = 4;

    void setClips(const QList<Clip>& clips, int selected);
    // Scrolls the least that shows the row.
    void showRow(int index);
    QRect rowRect(int index) const; // in the viewport
    QRect starRect(int index) const;
    QRect deleteRect(int index) const;

Q_SIGNALS:
    void rowClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void updateRange();
    int rowAt(QPoint point) const;
    void drawIcon(QPainter& painter, const Clip& clip, const QRect& box);

    ClipStore& store_;
    Thumbnails& thumbnails_;
    QList<Clip> clips_;
    int selected_ = 0;
    int pressed_ = -1;
};

} // namespace kestrove
