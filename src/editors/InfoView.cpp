#include "editors/InfoView.h"

#include "core/Texts.h"
#include "editors/EditorFrame.h"

#include <QApplication>
#include <QClipboard>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace kestrove {

InfoView::InfoView(QString url, std::function<void()> close, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), close_(std::move(close))
{
    QVBoxLayout* column = editorColumn(*this, kWidth, 16);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* icon = new QLabel(this);
    icon->setPixmap(QFileIconProvider().icon(QFileInfo(url_)).pixmap(52, 52));
    auto* name = new QLabel(QFileInfo(url_).fileName(), this);
    QFont headline = name->font();
    headline.setWeight(QFont::DemiBold);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    name->setFont(headline);
    name->setWordWrap(true);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Two lines at most: longer names are cut, Copy still has the whole name.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
    header->addWidget(icon);
    header->addWidget(name, 1);
    column->addLayout(header);

    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(18);
    grid_->setVerticalSpacing(9);
    grid_->setColumnStretch(1, 1);
    column->addLayout(grid_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    copy_ = new QPushButton(localize("Copy"), this);
    dismiss_ = new QPushButton(localize("Dismiss"), this);
    for (QPushButton* button : {copy_, dismiss_}) {
        button->setMinimumHeight(32);
        buttons->addWidget(button);
    }
    dismiss_->setDefault(true);
    column->addLayout(buttons);
    connect(copy_, &QPushButton::clicked, this, [this] { copyInfo(); });
    connect(dismiss_, &QPushButton::clicked, this, [this] {
        if (close_) close_();
    });
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)})
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, dismiss_, &QPushButton::click);
}

void InfoView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadInfo();
}

void InfoView::loadInfo()
{
    if (asked_ || !lines_.isEmpty()) return;
    asked_ = true;
    QPointer<InfoView> self(this);
    const QString url = url_;
    auto* watcher = new QFutureWatcher<QList<InfoRow>>(this);
    connect(watcher, &QFutureWatcher<QList<InfoRow>>::finished, this, [self, watcher] {
        if (self) self->setLines(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([url] { return fileInfo(url); }));
}

void InfoView::setLines(const QList<InfoRow>& lines)
{
    lines_ = lines;
    while (QLayoutItem* item = grid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Values take the rest of the fixed width, so they wrap only when they must.
    int labelWidth = 0;
    for (const InfoRow& line : lines_) labelWidth = std::max(labelWidth, fontMetrics().horizontalAdvance(line.label));
    const int valueWidth = kWidth - 2 * kEditorInset - grid_->horizontalSpacing() - labelWidth - 2;
    int row = 0;
    for (const InfoRow& line : lines_) {
        auto* label = new QLabel(line.label, this);
        label->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
        auto* value = new QLabel(line.value, this);
        value->setWordWrap(true);
        value->setMinimumWidth(std::max(valueWidth, 120));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid_->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
        grid_->addWidget(value, row, 1, Qt::AlignLeft | Qt::AlignTop);
        ++row;
    }
    if (QWidget* top = window(); top && top != this) top->adjustSize();
    adjustSize();
}

QString InfoView::infoText() const
{
    QStringList parts{QFileInfo(url_).fileName()};
    for (const InfoRow& line : lines_) parts << line.label + QStringLiteral(": ") + line.value;
    return parts.join(u'\n');
}

void InfoView::copyInfo() const { QApplication::clipboard()->setText(infoText()); }

} // namespace kestrove
