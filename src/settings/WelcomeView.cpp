/*
 * Builds the welcome page in one pass of the constructor: a brand header, three rows of a dark
 * tile beside a heading and a detail, and a closing button. The compositor's keys are asked for
 * once, and that optional answer decides the signs on the first two tiles, the wording of their
 * rows and whether a note and binding lines follow.
 */
#include "settings/WelcomeView.h"

#include "core/Colour.h"
#include "core/Prefs.h"
#include "core/Texts.h"
#include "platform/desktop/Icons.h"
#include "settings/BrandMark.h"
#include "settings/WaylandKeys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace kestrove {

namespace {

// A dark rounded tile with a key label or a symbol in it.
class SignTile final : public QWidget {
public:
    // The width is the sign's own plus 24, but at least 60: a sign 50 wide gives 74, one 20 wide
    // gives 60, and so does an empty sign.
    SignTile(QString sign, QString symbol, QWidget* parent)
        : QWidget(parent), sign_(std::move(sign)), symbol_(std::move(symbol))
    {
        setFixedSize(std::max(60, QFontMetrics(signFont()).horizontalAdvance(sign_) + 24), 42);
    }

protected:
    // A symbol wins over the sign. Positions come from the current size, so a tile widened later
    // stays centred: at 60 by 42 the icon starts at 20, 11.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(tile, QColor::fromRgbF(0.105f, 0.105f, 0.125f));
        if (!symbol_.isEmpty()) {
            const QPixmap icon = platform::symbolPixmap(symbol_, 20, Qt::white, devicePixelRatioF());
            p.drawPixmap(QPointF((width() - 20) / 2.0, (height() - 20) / 2.0), icon);
            return;
        }
        p.setFont(signFont());
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, sign_);
    }

private:
    // Used for measuring and for painting alike; with two different fonts a long chord could
    // outgrow its tile.
    QFont signFont() const
    {
        QFont sign = font();
        sign.setPointSizeF(13);
        sign.setWeight(QFont::DemiBold);
        return sign;
    }

    QString sign_;
    QString symbol_;
};

// Reparents the tile to the new line, which then owns it along with the labels. The texts take the
// stretch, so the labels wrap in whatever width the tile leaves.
QWidget* row(QWidget* parent, QWidget* tile, const QString& title, const QString& detail)
{
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    tile->setParent(line);
    layout->addWidget(tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = new QLabel(title, line);
    // A chord's wider tile leaves the texts less room.
    heading->setWordWrap(true);
    QFont semibold = heading->font();
    semibold.setPointSizeF(11);
    semibold.setWeight(QFont::DemiBold);
    heading->setFont(semibold);
    auto* body = new QLabel(detail, line);
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    texts->addWidget(heading);
    texts->addWidget(body);
    layout->addLayout(texts, 1);
    return line;
}

} // namespace

WelcomeView::WelcomeView(const Prefs& prefs, std::function<void()> close, QWidget* parent) : QWidget(parent)
{
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(22);

    column->addLayout(brandHeader(this, 20, localize("Drag a file. Get a dial of tools.")));

    // The keys as the user set them, in the desktop's own way of naming them; where the
    // compositor fires the dials, the chords it fires them with.
    const auto wayland = waylandKeys(prefs, platform::currentSession());
    fileKeySign_ = wayland ? wayland->fileDial.label() : title(prefs.fileKey);
    // The quick dial's chord can be missing even where the file dial has one. The key from the
    // prefs then stands in, and the row's detail tests the same condition, so sign and instruction
    // agree.
    quickKeysSign_ = wayland && wayland->quickDial ? wayland->quickDial->label() : title(prefs.quickKeys);
    const QList<SignTile*> tiles{new SignTile(fileKeySign_, {}, this), new SignTile(quickKeysSign_, {}, this),
                                 new SignTile({}, QStringLiteral("lock"), this)};
    // One width for every tile, the widest key's, so that the rows' texts start at one edge.
    int widest = 0;
    for (const SignTile* tile : tiles) widest = std::max(widest, tile->width());
    for (SignTile* tile : tiles) tile->setFixedWidth(widest);
    column->addWidget(row(this, tiles[0], localize("Work on a file"),
                          wayland ? localize("Start dragging it, press these keys, then drop it on a slice.")
                                  : localize("Start dragging it, press this key, then drop it on a slice.")));
    // A chord fires once, so the quick dial it opens stays for a click.
    column->addWidget(row(this, tiles[1], localize("Open quick tools"),
                          wayland && wayland->quickDial ? localize("Press these keys, then click a slice.")
                                                        : localize("Hold these keys, point at a slice, then let go.")));
    column->addWidget(row(this, tiles[2], localize("Your files stay on your computer"),
                          localize("Your originals are never changed. Results are saved beside them.")));
    // Without compositor keys both members stay null; lines_ also stays null when there is nothing
    // to copy, so users of the getters must check.
    if (wayland) {
        note_ = new QLabel(waylandKeysNote(*wayland), this);
        note_->setWordWrap(true);
        column->addWidget(note_);
        if (!wayland->bindingLines.isEmpty()) {
            lines_ = new BindingLines(this);
            lines_->setLines(wayland->bindingLines);
            column->addWidget(lines_);
        }
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    gotIt_ = new QPushButton(localize("Got it"), this);
    gotIt_->setDefault(true);
    gotIt_->setMinimumHeight(32);
    gotIt_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: black; border: none; border-radius: 6px; "
                       "padding: 0 16px; }")
            .arg(brandColour().name()));
    buttons->addWidget(gotIt_);
    column->addLayout(buttons);
    // The callback is copied into the lambda because the constructor's parameter is gone by the
    // time of a click. Calling an empty one would throw, hence the test.
    connect(gotIt_, &QPushButton::clicked, this, [close] {
        if (close) close();
    });
    // Return and the keypad's Enter are separate keys to Qt. Both go through click(), so they end
    // in the same handler as the mouse.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)})
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, gotIt_, &QPushButton::click);
}

QSize WelcomeView::sizeHint() const
{
    const QLayout* column = layout();
    // Wrapped labels make the layout's height depend on its width, so it is asked for at kWidth,
    // the width the constructor fixed.
    if (!column || !column->hasHeightForWidth()) return QWidget::sizeHint();
    return QSize(kWidth, column->heightForWidth(kWidth));
}

} // namespace kestrove
