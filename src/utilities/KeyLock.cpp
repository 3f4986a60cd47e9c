/*
 * Grabs the keyboard, shows a panel while it is held, and releases both together. KeyLock::start
 * gives the grab two callbacks, UnlockRule's check and a release handler, and builds the panel
 * only after the grab has succeeded. The release handler, the panel's button and the destructor
 * all end in stop. The handler remembers the generation_ it was made for, which tells one lock's
 * release from the next one's.
 */
#include "utilities/KeyLock.h"

#include "core/Texts.h"
#include "platform/desktop/Icons.h"
#include "platform/x11/X11Windows.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kestrove {

namespace {

const QColor kCoral = QColor::fromRgbF(1.0f, 0.42f, 0.32f);
const QColor kPanel = QColor::fromRgbF(0.105f, 0.105f, 0.125f);
// Used by both the painted outline and the window mask in KeyLock::start, which have to agree.
constexpr qreal kCorner = 26;

class SymbolLabel final : public QWidget {
public:
    SymbolLabel() { setFixedSize(56, 56); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        platform::drawSymbol(p, rect(), QStringLiteral("keyboard"), kCoral, 40 * platform::iconScale);
    }
};

QLabel* textLabel(const QString& text, int pixelSize, bool bold, qreal opacity)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QColor colour(Qt::white);
    colour.setAlphaF(float(opacity));
    // HexArgb puts the alpha first, as style sheets expect: an opacity of 0.6 gives "#99ffffff".
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
    return label;
}

} // namespace

bool UnlockRule::check(double seconds, bool leftCtrl, bool rightCtrl)
{
    // Tested before the keys, so the limit ends the lock whatever is held down.
    if (seconds >= limitSeconds) return true;
    if (!(leftCtrl && rightCtrl)) {
        // Letting go of either key discards the hold, so two holds of 0.5 s don't add up.
        since.reset();
        return false;
    }
    // Only the first check with both keys down sets the start. Seen at 10.0 s, a check at 10.5 s
    // finds 0.5 and keeps the lock, while one at 11.0 s finds 1.0 and ends it.
    if (!since) since = seconds;
    return seconds - *since >= holdSeconds;
}

KeyLockView::KeyLockView(std::function<void()> unlock, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(12);
    auto* symbol = new SymbolLabel;
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addWidget(textLabel(localize("Keyboard locked"), 24, true, 1.0));
    layout->addWidget(textLabel(localize("Wipe away. Hold both Ctrl keys to unlock."), 13, false, 0.6));
    layout->addSpacing(6);
    auto* button = new QPushButton(localize("Unlock"));
    button->setObjectName(QStringLiteral("unlock"));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(32);
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,0.14); border: none;"
                                         " border-radius: 8px; padding: 6px 22px; font-size: 14px; }"
                                         "QPushButton:pressed { background: rgba(255,255,255,0.24); }"));
    connect(button, &QPushButton::clicked, this, [unlock = std::move(unlock)] {
        if (unlock) unlock();
    });
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addWidget(textLabel(localize("Unlocks by itself after 5 minutes."), 12, false, 0.6));
    setFixedWidth(380);
    // Needs the fixed width first, so that the height suits labels wrapped to 380 pixels.
    adjustSize();
}

void KeyLockView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the 1-pixel border on whole pixels, so the widget's edge
    // doesn't cut it.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCorner, kCorner);
    p.fillPath(shape, kPanel);
    QColor border(Qt::white);
    border.setAlphaF(0.12f);
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
}

KeyLock::KeyLock(MakeGrab makeGrab, QObject* parent) : QObject(parent), makeGrab_(std::move(makeGrab))
{}

KeyLock::~KeyLock()
{
    stop();
}

KeyLock::Start KeyLock::start()
{
    if (isOn_) return Start::locked;
    grab_ = makeGrab_();
    // The rule lives in the grab's thread alone: a fresh one per lock, both keys up.
    auto check = [rule = UnlockRule{}](double seconds, bool left, bool right) mutable {
        return rule.check(seconds, left, right);
    };
    // A release posted by an earlier lock's thread must not end this one.
    const quint64 generation = ++generation_;
    // stop leaves generation_ alone, so a release arriving between stop and the next start calls
    // stop again, which then finds nothing to end.
    auto released = [this, generation] {
        if (generation == generation_) stop();
    };
    // A factory that returns null counts as a failure too. isOn_ is still false and no panel
    // exists yet, so dropping the grab is all the undoing needed.
    if (!grab_ || !grab_->start(check, this, released)) {
        grab_.reset();
        return Start::failed;
    }
    isOn_ = true;

    panel_ = std::make_unique<KeyLockView>([this] { stop(); });
    const platform::Backdrop backdrop = platform::prepareOverlay(*panel_);
    if (backdrop == platform::Backdrop::shaped) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(panel_->rect()), kCorner, kCorner);
        panel_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = panel_->frameGeometry();
        frame.moveCenter(screen->geometry().center());
        panel_->move(frame.topLeft());
    }
    panel_->show();
    if (platform::onX11()) panel_->raise();
    return Start::locked;
}

void KeyLock::stop()
{
    if (grab_) {
        // The keyboard is given back before the panel goes. Grab and panel are tested separately,
        // so repeated calls do nothing more.
        grab_->stop();
        grab_.reset();
    }
    isOn_ = false;
    if (panel_) {
        panel_->hide();
        // stop may be running inside the click handler of the panel's own button, so the panel
        // must outlive this call. Releasing the pointer makes panel() null at once.
        panel_.release()->deleteLater();
    }
}

} // namespace kestrove
