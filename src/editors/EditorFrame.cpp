#include "editors/EditorFrame.h"

#include "core/Colour.h"
#include "core/Texts.h"
#include "platform/desktop/Icons.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrove {

QVBoxLayout* editorColumn(QWidget& view, int width, int spacing)
{
    auto* column = new QVBoxLayout(&view);
    column->setContentsMargins(kEditorInset, kEditorInset, kEditorInset, kEditorInset);
    column->setSpacing(spacing);
    view.setFixedWidth(width);
    return column;
}

EditorButtons::EditorButtons(const QString& title, bool enabled, std::function<void()> cancel,
                             std::function<void()> save, QWidget* parent)
    : QWidget(parent), cancel_(new QPushButton(localize("Cancel"), this)), save_(new QPushButton(title, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(cancel_);
    row->addWidget(save_);
    for (QPushButton* button : {cancel_, save_}) button->setMinimumHeight(32);
    save_->setDefault(true);
    save_->setEnabled(enabled);
    connect(cancel_, &QPushButton::clicked, this, [cancel] {
        if (cancel) cancel();
    });
    connect(save_, &QPushButton::clicked, this, [save] {
        if (save) save();
    });
    // Shortcuts of the window, not of a focused child: Return saves from a text field too.
    // Esc cancels when the key is let go, not when it goes down: closed on the press, the window
    // hands the keyboard to another before the release comes. A tool that sends the press as a
    // real key and the release to the window it named (it looks where the focus is before each)
    // then leaves Esc held down in the server, repeating into the next window: a drag started
    // there is given up at once. A release that never reaches us closes a moment later.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (escapeDown_) return; // a held key repeats
        escapeDown_ = true;
        qApp->installEventFilter(this);
        QTimer::singleShot(kEscapeReleaseWaitMs, this, [this] {
            if (escapeDown_) cancelOnRelease();
        });
    });
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* confirm = new QShortcut(QKeySequence(key), this);
        connect(confirm, &QShortcut::activated, save_, [this] {
            if (save_->isEnabled()) save_->click();
        });
    }
}

SegmentedPicker::SegmentedPicker(const QString& accessibleName, const QStringList& labels, int current, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this))
{
    setAccessibleName(accessibleName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new QPushButton(labels[i], this);
        segment->setCheckable(true);
        segment->setChecked(i == current);
        group_->addButton(segment, i);
        row->addWidget(segment);
    }
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedPicker::chosen);
}

bool EditorButtons::eventFilter(QObject* watched, QEvent* event)
{
    if (escapeDown_ && event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        cancelOnRelease();
    return QWidget::eventFilter(watched, event);
}

void EditorButtons::cancelOnRelease()
{
    escapeDown_ = false;
    qApp->removeEventFilter(this);
    cancel_->click();
}

int SegmentedPicker::current() const
{
    return group_->checkedId();
}
void SegmentedPicker::setCurrent(int index)
{
    if (QAbstractButton* b = group_->button(index)) b->setChecked(true);
}
QAbstractButton* SegmentedPicker::segment(int index) const
{
    return group_->button(index);
}
int SegmentedPicker::count() const
{
    return int(group_->buttons().size());
}

Swatch::Swatch(QStringList colours, QWidget* parent) : QAbstractButton(parent), colours_(std::move(colours))
{
    setAccessibleName(colours_.join(QLatin1Char(' ')));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void Swatch::setOn(bool on)
{
    if (on_ == on) return;
    on_ = on;
    update();
}

QSize Swatch::sizeHint() const
{
    return {30, 30};
}

void Swatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QRectF chip = QRectF(rect()).adjusted(3, 3, -3, -3);
    QLinearGradient fill(chip.topLeft(), chip.bottomRight());
    for (int i = 0; i < colours_.size(); ++i)
        fill.setColorAt(colours_.size() == 1 ? 0 : double(i) / (colours_.size() - 1), colorFromHex(colours_[i]));
    if (colours_.size() == 1) fill.setColorAt(1, colorFromHex(colours_[0]));
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.2f);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawEllipse(chip.adjusted(0.5, 0.5, -0.5, -0.5));
    if (on_) {
        p.setPen(QPen(brandColour(), 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(outer.adjusted(1.25, 1.25, -1.25, -1.25));
    } else if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(outer.adjusted(1, 1, -1, -1));
    }
}

QIcon symbolIcon(const QString& symbol, const QWidget& widget)
{
    const QPixmap pixmap =
        platform::symbolPixmap(symbol, 18, widget.palette().color(QPalette::ButtonText), widget.devicePixelRatioF());
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

void setSymbolLabel(QAbstractButton& button, const QString& title, const QString& symbol)
{
    button.setText(title);
    button.setIcon(symbolIcon(symbol, button));
}

} // namespace kestrove
