#pragma once

#include "card/CardContent.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kestrove {

// A flat button of the card: a text or a symbol in one colour.
class CardButton final : public QAbstractButton {
    Q_OBJECT
public:
    CardButton(QWidget* parent, QFont font, QColor colour);
    void setSymbol(const QString& symbol, qreal pixelSize, QSize box);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font_;
    QColor colour_;
    QString symbol_;
    qreal symbolSize_ = 0;
    QSize box_;
};

// The result card: the icon tile (a symbol, a colour swatch or a spinner), the title, up to
// three lines of detail, Show in Folder and Undo when there are results, and a close button.
// Drawn dark whatever the desktop's scheme. The view is also the card's window.
class CardView final : public QWidget {
    Q_OBJECT

public:
    explicit CardView(QWidget* parent = nullptr);

    void setContent(const CardContent& content);
    const CardContent& content() const { return content_; }

    // The size the card needs for its content, its 20-point transparent margin included.
    QSize sizeHint() const override;

    // The card's visible shape, without the margin and the shadow.
    QRectF cardRect() const;

    // Set by the result card.
    std::function<void()> reveal;
    std::function<void()> undo;
    std::function<void()> dismiss;
    std::function<void(bool inside)> hover;

    CardButton* revealButton() const { return reveal_; }
    CardButton* undoButton() const { return undo_; }
    CardButton* closeButton() const { return close_; }

    // The title as it is drawn: up to three lines (a file's name: one, cut in the middle).
    QStringList titleLines() const;
    // The detail as it is drawn: at most three lines, the third cut with an ellipsis.
    QStringList detailLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Layout {
        QSize size;
        QRectF tile;
        QRectF title;
        QRectF detail;
        QPointF buttons;
        QRectF close;
        QStringList titleLines;
        QStringList detailLines;
    };
    Layout layoutFor(const CardContent& content) const;
    void relayout();

    CardContent content_;
    Layout layout_;
    CardButton* reveal_;
    CardButton* undo_;
    CardButton* close_;
    QTimer spinner_;
    int spinnerStep_ = 0;
    QImage shadow_;
    QPointF shadowOrigin_;
    QSize shadowFor_;
};

} // namespace kestrove
