#include "editors/InfoView.h"

#include "core/Texts.h"
#include "editors/EditorFrame.h"

#include <QApplication>
#include <QClipboard>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace kestrove {

namespace {

constexpr QChar kMayBreak(0x200B); // zero-width space

// A name or path with places where a line may break though it has no spaces: after a slash,
// dot, dash or underscore, and every 16 letters of a longer run.
QString breakable(const QString& text)
{
    QString out;
    int run = 0;
    for (const QChar c : text) {
        out += c;
        if (c.isSpace()) {
            run = 0;
        } else if (c == u'/' || c == u'.' || c == u'-' || c == u'_' || ++run >= 16) {
            out += kMayBreak;
            run = 0;
        }
    }
    return out;
}

// The file's name on at most two lines of `width`; a longer one keeps its start and its
// extension around "…".
QString nameInTwoLines(const QString& name, const QFontMetrics& metrics, int width)
{
    // A line with "…" can be taller than the others when the glyph comes from another font.
    const QRect tall = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, QStringLiteral("X\u2026"));
    const auto fits = [&](const QString& text) {
        return metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height() * 2 <
               tall.height() * 5;
    };
    if (fits(breakable(name))) return breakable(name);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ending = dot > 0 && name.size() - dot <= 6 ? name.mid(dot) : QString();
    qsizetype low = 0, high = name.size() - ending.size();
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(breakable(name.left(middle)) + QChar(0x2026) + ending))
            low = middle;
        else
            high = middle - 1;
    }
    return breakable(name.left(low)) + QChar(0x2026) + ending;
}

// The file's icon: a picture shows itself, small; another file the desktop theme's icon of its
// type, else the generic one.
QPixmap fileIcon(const QString& path, int side)
{
    QImageReader reader(path);
    if (reader.canRead()) {
        const QSize size = reader.size();
        if (size.isValid() && !size.isEmpty()) reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
        reader.setAutoTransform(true);
        const QImage small = reader.read();
        if (!small.isNull()) return QPixmap::fromImage(small);
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    const QIcon themed = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    return (themed.isNull() ? QFileIconProvider().icon(QFileInfo(path)) : themed).pixmap(side, side);
}

} // namespace

InfoView::InfoView(QString url, std::function<void()> close, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), close_(std::move(close))
{
    QVBoxLayout* column = editorColumn(*this, kWidth, 16);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* icon = new QLabel(this);
    icon->setFixedSize(52, 52);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(fileIcon(url_, 52));
    auto* name = new QLabel(this);
    QFont headline = name->font();
    headline.setWeight(QFont::DemiBold);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    name->setFont(headline);
    name->setWordWrap(true);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Two lines at most: longer names are cut with "…", Copy still has the whole name.
    constexpr int kIcon = 52;
    name->setText(nameInTwoLines(QFileInfo(url_).fileName(), name->fontMetrics(),
                                 kWidth - 2 * kEditorInset - kIcon - header->spacing()));
    name->setToolTip(QFileInfo(url_).fileName());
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
        auto* value = new QLabel(breakable(line.value), this);
        value->setWordWrap(true);
        value->setMinimumWidth(std::max(valueWidth, 120));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid_->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
        // Filling its cell, the value is given the height of all its lines.
        grid_->addWidget(value, row, 1);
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

void InfoView::copyInfo() const
{
    QApplication::clipboard()->setText(infoText());
}

} // namespace kestrove
