#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QVBoxLayout;
class QButtonGroup;

namespace kestrove {

// The small pieces every pane of the settings window is built from, in the window's forced
// dark look with coral for every selected state. They own no data: a pane shows its values in
// them and hears back through their signals. Sizes are in points of the window.

// The coral of selected states, whatever the user's accent.
const QColor& settingsTint();

// Text in the system font at a size and weight.
QFont settingsFont(double points, QFont::Weight weight = QFont::Normal);

// The rounded, faintly lighter panel behind a group of rows or a card.
class GroupPanel final : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A capsule chip, filled coral when on.
class Pill final : public QAbstractButton {
    Q_OBJECT
public:
    Pill(const QString& title, bool on, QWidget* parent = nullptr);
    bool on() const { return on_; }
    void setOn(bool on);
    // Room left and right of the title; a bar short of room gives less than the usual 11.
    void setPadding(int padding);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_;
    int padding_ = 11;
};

// A plain button that shows one symbol, drawn at a quarter of its opacity when disabled.
class IconButton final : public QAbstractButton {
    Q_OBJECT
public:
    IconButton(const QString& symbol, double points, QSize frame, const QString& accessibleTitle,
               QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    QString symbol() const { return symbol_; }
    QSize sizeHint() const override { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double points_;
    QSize frame_;
};

// A switch-style toggle in the small control size.
class Switch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(const QString& accessibleTitle, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {32, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An optional bold caption, a rounded box around rows, an optional grey note under the box.
class Group_ final : public QWidget {
    Q_OBJECT
public:
    Group_(const std::optional<QString>& title, const std::optional<QString>& note, QWidget* parent = nullptr);
    // Adds a row (or any widget) to the box.
    void add(QWidget* widget);
    // A thin line between two rows.
    QWidget* addDivider();
    // Replaces or removes the note.
    void setNote(const std::optional<QString>& note);
    QString noteText() const;
    QWidget* box() const { return box_; }

private:
    QWidget* box_;
    QVBoxLayout* content_;
    QLabel* note_;
};

// A title with an optional grey line under it on the left, a control on the right.
class Row final : public QWidget {
    Q_OBJECT
public:
    Row(const QString& title, const std::optional<QString>& detail, QWidget* content, QWidget* parent = nullptr);
    void setTitle(const QString& title) { title_->setText(title); }
    void setDetail(const std::optional<QString>& detail);
    QString titleText() const { return title_->text(); }
    QString detailText() const { return detail_->isVisible() ? detail_->text() : QString(); }
    QWidget* content() const { return content_; }

private:
    QLabel* title_;
    QLabel* detail_;
    QWidget* content_;
};

// A title over a segmented control with one segment per label; the chosen segment is the index
// of its label.
class Choice final : public QWidget {
    Q_OBJECT
public:
    Choice(const QString& title, const QStringList& labels, int chosen, QWidget* parent = nullptr);
    int chosen() const;
    // Shows a value without announcing it.
    void setChosen(int index);
    QAbstractButton* segment(int index) const;
    int count() const;

Q_SIGNALS:
    // The user picked a segment (also the one already chosen).
    void picked(int index);

private:
    QButtonGroup* buttons_;
};

// A large bold title with an optional grey line under it.
class Heading final : public QWidget {
    Q_OBJECT
public:
    Heading(const QString& text, const std::optional<QString>& detail, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_->text(); }

private:
    QLabel* text_;
};

// The landscape behind the live dial preview, by day or in the evening; a change of time of
// day moves there over half a second.
class Scenery final : public QWidget {
    Q_OBJECT
public:
    explicit Scenery(QWidget* parent = nullptr);
    bool evening() const { return evening_; }
    void setEvening(bool evening);
    // Jumps to the end of a running change.
    void settle();
    // The corners of the landscape are rounded by this much.
    void setCornerRadius(double radius) { radius_ = radius; }

    // Draws the landscape into `rect` at `amount` of the way from day (0) to evening (1).
    static void draw(QPainter& painter, const QRectF& rect, double amount);
    // The top edge of a hill across a width and height: 41 points of the wave.
    static QPainterPath hillPath(double width, double height, double base, double amplitude, double phase);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool evening_ = false;
    double amount_ = 0;
    double radius_ = 0;
    QPixmap drawn_; // the landscape at rest, drawn again only for another size or time of day
    double drawnAmount_ = -1;
    QVariantAnimation motion_;
};

} // namespace kestrove
