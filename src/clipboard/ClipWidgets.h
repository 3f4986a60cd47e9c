#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>

namespace kestrove {

// The fixed colours of the clipboard panel and the shelf.
QColor secondaryText();
QFont panelFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);

// A chip of the clipboard view: a symbol, or a title, on a capsule that is coral while on.
class ChipButton final : public QAbstractButton {
    Q_OBJECT
public:
    ChipButton(const QString& title, const QString& symbol, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    bool on_ = false;
};

// A plain button drawn as one symbol, its whole square taking clicks.
class SymbolButton final : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, const QString& label, QSize box, qreal pixelSize, QWidget* parent = nullptr);
    QSize sizeHint() const override { return box_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QSize box_;
    qreal pixelSize_;
};

} // namespace kestrove
