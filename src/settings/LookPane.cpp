/*
 * Builds the tab that edits the dial's appearance and feel, and paints its style cards, colour
 * swatches and style icons. A control's signal goes to change(), which edits a copy of the stored
 * Prefs, writes it back and calls refresh(). refresh() then sets the controls from what is stored,
 * and it also runs on Settings::changed, so edits made elsewhere show up here too. Cards and
 * choice labels are matched to enum values by position, so their order has to follow the enums.
 */
#include "settings/LookPane.h"

#include "core/Colour.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsPorts.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace kestrove {

const QStringList& accentPresets()
{
    // Kept in upper case because refresh() raises the stored accent to upper case before comparing
    // it with these strings. The swatches are made in this order, so an index here is also the
    // index of the swatch.
    static const QStringList presets{QStringLiteral("#FF6B52"), QStringLiteral("#FFC94D"), QStringLiteral("#7FD1FF"),
                                     QStringLiteral("#8FDB9A"), QStringLiteral("#F4F4F6")};
    return presets;
}

namespace {

constexpr double pi = std::numbers::pi;

// The ring piece between r and R around c in direction a, with a gap of 2g along both arcs.
QPainterPath wedge(QPointF c, double a, double r, double R, double g)
{
    // Half the angle of the outer and the inner arc: half of a sixth of a circle, less the angle
    // that a length g takes up at that radius. The inner arc loses more, so the gap does not
    // narrow towards the centre. With r 9, R 20 and g 1, hR is 0.524 - 0.05 = 0.474 (27.1 degrees)
    // and hr is 0.524 - 0.111 = 0.412 (23.6 degrees).
    const double hR = pi / 6 - g / R, hr = pi / 6 - g / r;
    // Angles clockwise from straight up, as Qt's arcs count anticlockwise from three o'clock.
    auto deg = [](double clockwiseFromUp) { return 90.0 - clockwiseFromUp * 180.0 / pi; };
    QPainterPath path;
    path.arcMoveTo(QRectF(c.x() - R, c.y() - R, 2 * R, 2 * R), deg(a - hR));
    // The outer arc runs clockwise, hence the negative sweep, and the inner one comes back the
    // other way. arcTo() joins them with a straight line and closeSubpath() adds the second side;
    // with both sweeps in one direction the sides would cross.
    path.arcTo(QRectF(c.x() - R, c.y() - R, 2 * R, 2 * R), deg(a - hR), -2 * hR * 180.0 / pi);
    path.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), deg(a + hr), 2 * hr * 180.0 / pi);
    path.closeSubpath();
    return path;
}

// Paints itself from its checked state and `accent`. LookPane::refresh() sets both, and has to
// call update() as well, because assigning a plain field does not repaint the card.
class StyleCard final : public QAbstractButton {
public:
    StyleCard(DialStyle style, QWidget* parent) : QAbstractButton(parent), style_(style)
    {
        setCheckable(true);
        setAccessibleName(title(style));
        setFixedHeight(88);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    QColor accent;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawn one pixel inside the widget, so the outer half of the 2 pixel pen of a checked
        // card is not cut off.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(isChecked() ? QPen(settingsTint(), 2) : Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, isChecked() ? 31 : 14));
        p.drawRoundedRect(r, 15, 15);
        // Centres the icon (44), the gap (7) and the title (14) as one block: at the fixed height
        // of 88 the top is 11.5, and the title starts 44 + 7 = 51 below it.
        const double top = (height() - 44 - 7 - 14) / 2.0;
        drawStyleIcon(p, QRectF((width() - 44) / 2.0, top, 44, 44), style_, accent);
        QFont f = settingsFont(11.5, QFont::DemiBold);
        const QString text = title(style_);
        // Shrinks to at most 0.8 of its size when it does not fit.
        const double fit = std::clamp(double(width() - 8) / QFontMetricsF(f).horizontalAdvance(text), 0.8, 1.0);
        // Pixel sizes are whole numbers and must be above zero. A title that fits gets 11.5
        // rounded to 12; at the smallest fit, 11.5 * 0.8 = 9.2 gives 9.
        f.setPixelSize(std::max(1, int(std::lround(11.5 * fit))));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(4, top + 51, width() - 8, 16), Qt::AlignCenter, text);
    }

private:
    DialStyle style_;
};

// Serves both as a preset and as the well. A preset keeps the colour it was made with and shows a
// white ring while checked. The well's middle follows the stored accent, which refresh() writes
// into colour_, and it paints no checked state.
class Swatch final : public QAbstractButton {
public:
    Swatch(const QString& hex, QWidget* parent) : QAbstractButton(parent), colour_(colorFromHex(hex))
    {
        setCheckable(true);
        setAccessibleName(hex);
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
    }
    QColor colour_;
    bool well = false; // the button that opens the colour dialog: a ring of every hue around it

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        if (well) {
            QConicalGradient hues(QPointF(14, 14), 90);
            // Seven stops for six hues: i % 6 gives the stop at 1.0 the same hue as the one at 0,
            // so the ring closes without a seam.
            for (int i = 0; i <= 6; ++i) hues.setColorAt(i / 6.0, QColor::fromHsvF(float(i % 6) / 6.0f, 0.8f, 1.0f));
            p.setBrush(hues);
            p.drawEllipse(QRectF(0, 0, 28, 28));
            p.setBrush(colour_);
            p.drawEllipse(QRectF(5, 5, 18, 18));
            return;
        }
        p.setBrush(colour_);
        p.drawEllipse(QRectF(3, 3, 22, 22));
        if (isChecked()) {
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(Qt::NoBrush);
            // The pen lies half on each side of this circle, covering radius 12 to 14. That leaves
            // one pixel between the ring and the disc, whose radius is 11.
            p.drawEllipse(QRectF(1, 1, 26, 26));
        }
    }
};

// Some texts are looked up under keys that end in a space. The space has to stay in the key for
// localize(), so it is taken off the result instead.
QStringList trimmed(const QStringList& labels)
{
    QStringList out;
    for (const QString& l : labels) out << l.trimmed();
    return out;
}

} // namespace

void drawStyleIcon(QPainter& painter, const QRectF& frame, DialStyle style, const QColor& accent)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = frame.center();
    const QColor grey = QColor::fromRgbF(0.62f, 0.62f, 0.62f);
    // Segment i points 30 + 60 * i degrees clockwise from straight up, so the accent one fills the
    // first sixth right of the top. Only the centre of the frame is used: the radii below are
    // fixed lengths that fit the cards' 44 by 44 frame and do not scale with another.
    for (int i = 0; i < 6; ++i) {
        const double a = i * pi / 3 + pi / 6;
        const QColor colour = i == 0 ? accent : grey;
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        switch (style) {
        case DialStyle::classic: painter.drawPath(wedge(c, a, 9, 20, 1)); break;
        case DialStyle::bloom: painter.drawPath(wedge(c, a, 9, i == 0 ? 22 : 17, 1)); break;
        case DialStyle::orbit:
            // Goes 16 out from the centre in direction a; y is subtracted because it grows
            // downwards. For i = 0 that is 8 to the right and 13.9 up.
            painter.drawEllipse(QPointF(c.x() + 16 * std::sin(a), c.y() - 16 * std::cos(a)), 5, 5);
            break;
        case DialStyle::tiles: {
            // The pen rounds the corners and adds 2 on every side. The wedge is therefore drawn
            // smaller, 11 to 18 with g 3, and comes out as about 9 to 20 with g 1, the size of a
            // classic segment.
            QPen pen(colour, 4, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            painter.drawPath(wedge(c, a, 11, 18, 3));
            break;
        }
        case DialStyle::line:
            if (i == 0) {
                painter.drawPath(wedge(c, a, 9, 20, 1));
            } else {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(colour, 1.2));
                painter.drawPath(wedge(c, a, 9, 20, 1));
            }
            break;
        }
    }
    painter.restore();
}

LookPane::LookPane(Settings& settings, SettingsPorts& ports, QWidget* parent)
    : QWidget(parent), settings_(settings), ports_(ports)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(new Heading(localize("Look"), localize("The dial beside this changes as you go."), this));

    auto* cards = new QHBoxLayout;
    cards->setSpacing(8);
    // refresh() checks the card whose index equals int(p.style), and styleCard() looks it up the
    // same way, so allCases() has to list the styles in the order of their values.
    for (DialStyle style : allCases<DialStyle>()) {
        auto* card = new StyleCard(style, this);
        card->setObjectName(caseName(style));
        cards->addWidget(card);
        cards_ << card;
        connect(card, &QAbstractButton::clicked, this,
                [this, style] { change([style](Prefs& p) { p.style = style; }); });
    }
    layout->addLayout(cards);

    auto* looks = new Group_(std::nullopt, std::nullopt, this);
    auto* accents = new QWidget;
    auto* accentRow = new QHBoxLayout(accents);
    accentRow->setContentsMargins(0, 0, 0, 0);
    accentRow->setSpacing(9);
    for (const QString& preset : accentPresets()) {
        auto* swatch = new Swatch(preset, accents);
        accentRow->addWidget(swatch);
        swatches_ << swatch;
        connect(swatch, &QAbstractButton::clicked, this,
                [this, preset] { change([preset](Prefs& p) { p.accent = preset; }); });
    }
    auto* well = new Swatch(QStringLiteral("#000000"), accents);
    well->setAccessibleName(localize("Any colour"));
    well->setToolTip(localize("Any colour"));
    // The well opens a dialog and is not a state of its own, so a click must not leave it checked.
    // It is also kept out of swatches_, whose indexes belong to the presets.
    well->setCheckable(false);
    well->well = true;
    well_ = well;
    accentRow->addWidget(well);
    connect(well, &QAbstractButton::clicked, this, [this] {
        const QColor picked =
            QColorDialog::getColor(colorFromHex(settings_.prefs().accent), this, localize("Any colour"));
        // A cancelled dialog returns an invalid colour, and the stored accent then stays as it
        // was.
        if (picked.isValid()) change([picked](Prefs& p) { p.accent = colourHex(picked); });
    });
    looks->add(new Row(localize("Accent"), std::nullopt, accents));
    looks->addDivider();
    mode_ = new Choice(localize("Mode"), {localize("Light"), localize("Dark"), localize("Auto")}, 0);
    looks->add(mode_);
    looks->addDivider();
    material_ =
        new Choice(localize("Material"), trimmed({localize("Solid"), localize("Frosted"), localize("Clear ")}), 0);
    looks->add(material_);
    looks->addDivider();
    motion_ =
        new Choice(localize("Opening"), {localize("Pop"), localize("Turn"), localize("Fade"), localize("None")}, 0);
    looks->add(motion_);
    looks->addDivider();
    auto* sizeBox = new QWidget;
    auto* sizeRow = new QHBoxLayout(sizeBox);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    size_ = new QSlider(Qt::Horizontal, sizeBox);
    size_->setRange(0, 12); // 0.8 to 1.4 in steps of 0.05
    size_->setPageStep(1);
    size_->setFixedWidth(170);
    size_->setAccessibleName(localize("Size"));
    sizeText_ = new QLabel(sizeBox);
    sizeText_->setFixedWidth(44);
    sizeText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sizeText_->setFont(settingsFont(13, QFont::Medium));
    sizeRow->addWidget(size_);
    sizeRow->addWidget(sizeText_);
    looks->add(new Row(localize("Size"), std::nullopt, sizeBox));
    layout->addWidget(looks);

    auto* names = new Group_(localize("Names"), std::nullopt, this);
    nameInCentre_ = new Switch(localize("In the centre"));
    names->add(new Row(localize("In the centre"), std::nullopt, nameInCentre_));
    names->addDivider();
    namesOnDial_ = new Switch(localize("On every slice"));
    names->add(new Row(localize("On every slice"), std::nullopt, namesOnDial_));
    layout->addWidget(names);

    auto* feel = new Group_(localize("Feel"), std::nullopt, this);
    sound_ = new Choice(localize("Sound when you reach a slice"),
                        trimmed({localize("Off"), localize("Soft"), localize("Tick "), localize("Drop ")}), 0);
    feel->add(sound_);
    feel->addDivider();
    haptic_ = new Switch(localize("Trackpad tap"));
    feel->add(new Row(localize("Trackpad tap"), std::nullopt, haptic_));
    layout->addWidget(feel);

    // The index of the picked label is cast straight to the enum here and in the choices below, so
    // adding or reordering a label needs the same change in its enum.
    connect(mode_, &Choice::picked, this, [this](int i) { change([i](Prefs& p) { p.mode = DialMode(i); }); });
    connect(material_, &Choice::picked, this,
            [this](int i) { change([i](Prefs& p) { p.material = DialMaterial(i); }); });
    connect(motion_, &Choice::picked, this, [this](int i) { change([i](Prefs& p) { p.motion = DialMotion(i); }); });
    connect(sound_, &Choice::picked, this, [this](int i) {
        change([i](Prefs& p) { p.hoverSound = HoverSound(i); });
        ports_.playHoverSound(HoverSound(i)); // once, as a sample
    });
    // Rounding to two decimals stores a plain value instead of the remainder of a binary fraction:
    // step 7 gives 0.8 + 0.35, stored as 1.15.
    connect(size_, &QSlider::valueChanged, this,
            [this](int step) { change([step](Prefs& p) { p.size = std::round((0.8 + 0.05 * step) * 100) / 100; }); });
    connect(nameInCentre_, &QAbstractButton::toggled, this,
            [this](bool on) { change([on](Prefs& p) { p.nameInCentre = on; }); });
    connect(namesOnDial_, &QAbstractButton::toggled, this,
            [this](bool on) { change([on](Prefs& p) { p.namesOnDial = on; }); });
    connect(haptic_, &QAbstractButton::toggled, this, [this](bool on) { change([on](Prefs& p) { p.haptic = on; }); });
    connect(&settings_, &Settings::changed, this, [this] { refresh(); });
    refresh();
}

// Starts from the Prefs stored at this moment, not from a copy taken when the control was made,
// because setPrefs() takes the whole set and an old copy would undo other edits.
void LookPane::change(const std::function<void(Prefs&)>& edit)
{
    Prefs p = settings_.prefs();
    edit(p);
    settings_.setPrefs(p);
    refresh(); // a card or a swatch clicked again shows its stored state
}

void LookPane::refresh()
{
    const Prefs& p = settings_.prefs();
    const QColor accent = colorFromHex(p.accent);
    for (int i = 0; i < cards_.size(); ++i) {
        auto* card = static_cast<StyleCard*>(cards_[i]);
        card->accent = accent;
        // setChecked() does not emit clicked, the signal the cards and swatches store on, so these
        // need no signal blocker.
        card->setChecked(int(p.style) == i);
        card->update();
    }
    // An accent picked in the dialog that equals no preset leaves all the swatches unchecked.
    for (int i = 0; i < swatches_.size(); ++i) swatches_[i]->setChecked(p.accent.toUpper() == accentPresets()[i]);
    static_cast<Swatch*>(well_)->colour_ = accent;
    well_->update();
    mode_->setChosen(int(p.mode));
    material_->setChosen(int(p.material));
    motion_->setChosen(int(p.motion));
    sound_->setChosen(int(p.hoverSound));
    // Without the blocker, showing a value would store it again, snapped to the slider's steps:
    // 0.83 lands on step 1, which change() would write back as 0.85.
    const QSignalBlocker blockSize(size_);
    // The reverse of the step formula. The division can fall just short of a whole number, so it
    // is rounded, not cut: 1.15 gives about 7 and must not become 6. The slider limits the result
    // to its range, while the text shows the stored size.
    size_->setValue(int(std::lround((p.size - 0.8) / 0.05)));
    // Half away from zero, as the percentage is read.
    sizeText_->setText(QString::number(std::lround(p.size * 100)) + u'%');
    for (auto [toggle, value] :
         {std::pair{nameInCentre_, p.nameInCentre}, {namesOnDial_, p.namesOnDial}, {haptic_, p.haptic}}) {
        // The switches store on toggled, which setChecked() emits as well, so it is held back
        // while they are being set.
        const QSignalBlocker block(toggle);
        toggle->setChecked(value);
    }
}

} // namespace kestrove
