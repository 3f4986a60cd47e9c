/*
 * Builds the settings window and its live preview. SettingsView holds the dial model; DialPreview
 * draws it and reports pill clicks and pointer moves by signal, which SettingsView turns into a
 * new choice, a selection or a sound. Another tab, or another choice on a tab that depends on it,
 * gets a freshly built pane through showPane. A change in Settings runs through settingsChanged to
 * refreshPreview, which puts the arranged dial into the model. The widgets share one style object
 * that the window owns, so new panes must be given it and must be gone before it.
 */
#include "settings/SettingsView.h"

#include "core/Colour.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "dial/DialView.h"
#include "platform/dbus/Appearance.h"
#include "platform/desktop/Icons.h"
#include "settings/AppPane.h"
#include "settings/ArrangePane.h"
#include "settings/KeysPane.h"
#include "settings/LookPane.h"
#include "settings/RecipesPane.h"
#include "settings/SavingPane.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsPorts.h"
#include "settings/Updater.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace kestrove {

namespace {

constexpr int columnWidth = 440;

QColor backgroundAt(double opacity)
{
    QColor c = darkBackground();
    c.setAlphaF(float(opacity));
    return c;
}

// The forced dark look: the window's background, light text, coral for what is selected.
QPalette darkPalette()
{
    QPalette p;
    const QColor window = darkBackground();
    const QColor raised = darkRaised();
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, raised);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, raised);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, raised);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, settingsTint());
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, settingsTint());
    p.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 140)); // 4.5 : 1 and more on the window
    // These come after the calls above because setColor without a colour group writes all groups,
    // and would overwrite the dimmed disabled text.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(255, 255, 255, 100));
    return p;
}

// A tab button: the tab's symbol over its title, on a faint tile when selected.
class TabButton final : public QAbstractButton {
public:
    TabButton(SettingsTab tab, QWidget* parent) : QAbstractButton(parent), tab_(tab)
    {
        // A checkable button flips itself on a click and knows nothing of its neighbours, so
        // SettingsView sets the marks afterwards: showPane for a new tab, setTab for the one
        // already open.
        setCheckable(true);
        setFixedHeight(56);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setObjectName(caseName(tab));
        setText(title(tab));
        setAccessibleName(title(tab));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 26));
            p.drawRoundedRect(QRectF(rect()), 14, 14);
        }
        const QColor fg = isChecked() ? settingsTint() : QColor(255, 255, 255, 191);
        const double top = (height() - 20 - 5 - 15) / 2.0;
        platform::drawSymbol(p, QRectF(0, top, width(), 20), kestrove::icon(tab_), fg, 17 * platform::iconScale);
        QFont font = settingsFont(12, QFont::DemiBold);
        // A long title (the Turkish ones) gets smaller type rather than being cut.
        const double fit = std::min(1.0, (width() - 4) / QFontMetricsF(font).horizontalAdvance(text()));
        // Six tabs share 440 - 44 - 20 = 376, about 62 each. A title 72.5 wide at full size gives
        // fit = 58 / 72.5 = 0.8, so the type becomes int(9.6) = 9 pixels; it does not go below 8.
        if (fit < 1) font.setPixelSize(std::max(8, int(12 * fit)));
        p.setFont(font);
        p.setPen(fg);
        p.drawText(QRectF(0, top + 25, width(), 15), Qt::AlignCenter, text());
    }

private:
    SettingsTab tab_;
};

// The round button of the preview with one symbol on a dark disc.
class SceneButton final : public QAbstractButton {
public:
    explicit SceneButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
    }
    // The symbol shows where a click leads: the sun while it is evening, the moon by day. The
    // click handler in DialPreview flips this and must ask for the repaint itself, as a plain
    // field does not.
    bool evening = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(backgroundAt(0.9));
        p.drawEllipse(QRectF(rect()));
        platform::drawSymbol(p, QRectF(rect()), evening ? QStringLiteral("sun.max.fill") : QStringLiteral("moon.fill"),
                             Qt::white, 15 * platform::iconScale);
    }
};

// The dark backing of the pill bar. Its corner radius is half its height, so the ends stay half
// circles whatever height the pills give it.
class Capsule final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(backgroundAt(0.9));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

// In Qt a style set on a widget reaches neither its present nor its later children, so every
// descendant is set by hand and a new pane has to come through here again. setStyle takes no
// ownership: whoever calls this must keep the style alive longer than the widgets.
void applyStyle(QWidget* root, QStyle* style)
{
    root->setStyle(style);
    for (QWidget* child : root->findChildren<QWidget*>()) child->setStyle(style);
}

} // namespace

// ---- DialPreview

DialPreview::DialPreview(DialModel& model, QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events come only while a button is held, and hovering would select
    // nothing.
    setMouseTracking(true);
    scenery_ = new Scenery(this);
    scenery_->setCornerRadius(24);
    view_ = new DialView(model, true, this);
    platform::onDarknessChanged(this, [this](bool dark) { view_->setDesktopDark(dark); });
    bar_ = new Capsule(this);
    barLayout_ = new QHBoxLayout(bar_);
    barLayout_->setContentsMargins(4, 4, 4, 4);
    barLayout_->setSpacing(2);
    // The pills must be appended in enum order, because setChoice, retitle and pill() index the
    // list with the enum's value.
    for (DialChoice choice : allCases<DialChoice>()) {
        auto* pill = new Pill(title(choice), choice == choice_, bar_);
        pill->setObjectName(caseName(choice));
        barLayout_->addWidget(pill);
        pills_ << pill;
        // A click only announces the choice. The pill is marked when the owner answers with
        // setChoice, so the bar cannot run ahead of the window.
        connect(pill, &QAbstractButton::clicked, this, [this, choice] { Q_EMIT choicePicked(choice); });
    }
    toggle_ = new SceneButton(this);
    toggle_->setObjectName(QStringLiteral("scene"));
    // Needs the pills and the toggle to exist already: it writes their texts and then lays
    // everything out through place().
    retitle();
    connect(toggle_, &QAbstractButton::clicked, this, [this] {
        auto* b = static_cast<SceneButton*>(toggle_);
        b->evening = !b->evening;
        scenery_->setEvening(b->evening);
        b->update();
    });
}

QAbstractButton* DialPreview::sceneToggle() const
{
    return toggle_;
}

void DialPreview::retitle()
{
    for (DialChoice choice : allCases<DialChoice>()) {
        Pill* pill = pills_[qsizetype(choice)];
        pill->setText(title(choice));
        pill->setAccessibleName(title(choice));
        pill->updateGeometry();
    }
    toggle_->setToolTip(localize("Try it on a light or dark background"));
    toggle_->setAccessibleName(localize("Try it on a light or dark background"));
    // New titles have other widths, so the bar has to be fitted to the area again.
    place();
}

void DialPreview::setChoice(DialChoice choice)
{
    choice_ = choice;
    for (DialChoice c : allCases<DialChoice>()) pills_[qsizetype(c)]->setOn(c == choice);
}

void DialPreview::setPrefs(const Prefs& prefs)
{
    // The desktop is asked only once the dial follows it.
    if (prefs.mode == DialMode::automatic) view_->setDesktopDark(platform::systemIsDark());
    view_->setPrefs(prefs);
    // The view's size hint may differ under the new prefs, so the dial is centred again.
    placeDial();
}

void DialPreview::placeDial()
{
    const QSize dial = view_->sizeHint();
    // The dial has to stay in the middle of the area: SettingsView::previewHover measures the
    // pointer from that same centre, and a dial placed elsewhere would light up the wrong slices.
    view_->setGeometry(QRect(QPoint((width() - dial.width()) / 2, (height() - dial.height()) / 2), dial));
}

void DialPreview::place()
{
    scenery_->setGeometry(rect());
    placeDial();
    // The nine titles keep their natural size: where the area is too narrow for them, the room
    // around them shrinks first, then the type, down to four fifths.
    const int room = width() - 40;
    // Measures the bar with the pills as they are at that moment. Both loops below ask before each
    // step, so shrinking stops at the first size that leaves 20 free on either side.
    auto fits = [&] {
        bar_->adjustSize();
        return bar_->sizeHint().width() <= room;
    };
    // Back to full size first. This runs on every resize, and a bar once shrunk in a narrow area
    // would otherwise stay small when the area grows.
    for (Pill* pill : pills_) {
        pill->setPadding(11);
        pill->setFont(settingsFont(12.5, QFont::DemiBold));
    }
    // Padding falls from 11 to 5 at most. One step takes a point from both sides of a pill, so
    // nine pills give back 18 a step and 108 in all before the type is touched.
    for (int padding = 10; padding >= 5 && !fits(); --padding)
        for (Pill* pill : pills_) pill->setPadding(padding);
    for (double points = 12; points >= 10 && !fits(); points -= 0.5)
        for (Pill* pill : pills_) pill->setFont(settingsFont(points, QFont::DemiBold));
    bar_->adjustSize();
    // A bar still wider than its room keeps the left margin of 20, where plain centring would push
    // its first pill towards or past the edge.
    bar_->move(std::max(20, (width() - bar_->width()) / 2), 20);
    toggle_->move(width() - 20 - toggle_->width(), height() - 20 - toggle_->height());
    bar_->raise();
    toggle_->raise();
}

void DialPreview::resizeEvent(QResizeEvent*)
{
    place();
}

void DialPreview::mouseMoveEvent(QMouseEvent* event)
{
    Q_EMIT hovered(event->position());
}

void DialPreview::leaveEvent(QEvent*)
{
    Q_EMIT hovered(std::nullopt);
}

// ---- SettingsView

SettingsView::SettingsView(Settings& settings, SettingsPorts& ports, ClipHistory* clips, SettingsTab tab,
                           DialChoice choice, QWidget* parent)
    : QWidget(parent, Qt::Window),
      settings_(settings),
      ports_(ports),
      clips_(clips),
      tab_(tab),
      choice_(choice),
      style_(QStyleFactory::create(QStringLiteral("Fusion"))),
      shownLanguage_(settings.prefs().language),
      shownTurkish_(turkishUI())
{
    setObjectName(QStringLiteral("settings"));
    setPalette(darkPalette());
    setAutoFillBackground(true);
    setMinimumSize(1020, 680);
    resize(1120, 740);

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    auto* column = new QWidget(this);
    column->setFixedWidth(columnWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(22, 34, 22, 0);
    stack->setSpacing(18);
    tabBar_ = new QWidget(column);
    auto* bar = new QHBoxLayout(tabBar_);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(4);
    stack->addWidget(tabBar_);
    scroll_ = new QScrollArea(column);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    stack->addWidget(scroll_, 1);
    columns->addWidget(column);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 12, 12, 12);
    preview_ = new DialPreview(model_, right);
    rightLayout->addWidget(preview_);
    columns->addWidget(right, 1);

    // The tabs come before retitle and showPane, which index tabs_ with the enum's value and would
    // find an empty list.
    buildTabs();
    preview_->setChoice(choice_);
    connect(preview_, &DialPreview::choicePicked, this, &SettingsView::setChoice);
    connect(preview_, &DialPreview::hovered, this, &SettingsView::previewHover);
    // A second listener on the same click: the preview turns its landscape and button, this keeps
    // evening() in step. They agree because both start by day and flip once per click.
    connect(preview_->sceneToggle(), &QAbstractButton::clicked, this, [this] { evening_ = !evening_; });
    connect(&settings_, &Settings::changed, this, [this] { settingsChanged(); });
    retitle();
    showPane();
    // Comes after all the widgets are made, since applyStyle reaches only those that exist when it
    // runs.
    applyStyle(this, style_.get());
    refreshPreview();
}

SettingsView::~SettingsView()
{
    // The panes go before the style they are drawn with.
    delete pane_;
    pane_ = nullptr;
    // style_ is a member, so it is destroyed after this body but before the QWidget base would
    // delete the children. They are therefore deleted here, while the style and model_ still live.
    // The pane deleted above has already left its holder, so it is not deleted twice.
    const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
}

void SettingsView::present()
{
    show();
    raise();
    activateWindow();
}

void SettingsView::buildTabs()
{
    auto* bar = static_cast<QHBoxLayout*>(tabBar_->layout());
    for (SettingsTab tab : allCases<SettingsTab>()) {
        auto* button = new TabButton(tab, tabBar_);
        bar->addWidget(button);
        tabs_ << button;
        connect(button, &QAbstractButton::clicked, this, [this, tab] { setTab(tab); });
    }
}

void SettingsView::setTab(SettingsTab tab)
{
    if (tab == tab_) {
        // The click has just unchecked the button of the open tab. Only its mark is put back; the
        // pane stays, and with it the scroll position.
        tabs_[qsizetype(tab)]->setChecked(true);
        return;
    }
    tab_ = tab;
    showPane();
}

void SettingsView::setChoice(DialChoice choice)
{
    if (choice == choice_) return; // the pill already on: the same dial, nothing rebuilt
    choice_ = choice;
    preview_->setChoice(choice);
    // Runs before the pane is rebuilt, so that ArrangePane is made on a model that already holds
    // the new dial.
    refreshPreview();
    // Only these two panes are built for a choice. The others are left alone and keep their state.
    if (tab_ == SettingsTab::dial || tab_ == SettingsTab::recipes) showPane();
}

// Returns a pane without a parent; the layout in showPane adopts it right away. The choice is
// handed over once, at construction, which is why setChoice builds a new pane.
QWidget* SettingsView::paneForTab()
{
    switch (tab_) {
    case SettingsTab::dial: return new ArrangePane(settings_, choice_, model_);
    case SettingsTab::look: return new LookPane(settings_, ports_);
    case SettingsTab::keys: return new KeysPane(settings_, ports_);
    // clips_ is a QPointer, so this is null both when there was no history and once it has been
    // destroyed.
    case SettingsTab::saving: return new SavingPane(settings_, ports_, clips_.data());
    case SettingsTab::recipes: return new RecipesPane(settings_, choice_, ports_);
    case SettingsTab::app: return new AppPane(settings_, Updater::shared());
    }
    return nullptr;
}

void SettingsView::showPane()
{
    for (SettingsTab t : allCases<SettingsTab>()) tabs_[qsizetype(t)]->setChecked(t == tab_);
    QWidget* pane = paneForTab();
    // The scroll area stretches its widget to the viewport. The holder takes that stretch, and the
    // spacer under the pane uses up the spare height, so a short pane stays at the top with its
    // rows unstretched.
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->addWidget(pane);
    layout->addStretch(1);
    holder->setAutoFillBackground(false);
    // The old pane may be the one whose control asked for this; it goes once that is over.
    if (QWidget* old = scroll_->takeWidget()) {
        // takeWidget gives up ownership, so the holder has to be deleted here, and the old pane
        // inside goes with it.
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(holder);
    // A widget put into a scroll area that is already visible stays hidden until it is shown.
    holder->show();
    pane_ = pane;
    applyStyle(holder, style_.get());
}

void SettingsView::retitle()
{
    setWindowTitle(localize("Kestrove Settings"));
    for (SettingsTab t : allCases<SettingsTab>()) {
        tabs_[qsizetype(t)]->setText(title(t));
        tabs_[qsizetype(t)]->setAccessibleName(title(t));
        tabs_[qsizetype(t)]->update();
    }
    preview_->retitle();
}

void SettingsView::settingsChanged()
{
    const Prefs& prefs = settings_.prefs();
    // The signal comes for other settings too. Rebuilding on each would throw away the pane the
    // user is working in, so that happens only when the language differs from the one last shown.
    if (prefs.language != shownLanguage_ || turkishUI() != shownTurkish_) {
        shownLanguage_ = prefs.language;
        shownTurkish_ = turkishUI();
        retitle();
        showPane(); // every text again; the panes follow other changes themselves
    }
    refreshPreview();
}

void SettingsView::refreshPreview()
{
    const Prefs& prefs = settings_.prefs();
    preview_->setPrefs(prefs);
    const Dial dial = arranged(dialForChoice(choice_), prefs);
    // An equal dial is not set again, so a change that leaves the slices alone keeps the slice
    // under the pointer selected. Otherwise the selection goes first, as it belongs to the old
    // dial.
    if (!(model_.dial() == dial)) {
        model_.setSelection(std::nullopt);
        model_.setDial(dial);
    }
    model_.setVisible(true);
}

void SettingsView::previewHover(std::optional<QPointF> point)
{
    if (!point) {
        model_.setSelection(std::nullopt);
        return;
    }
    const QPointF c(preview_->width() / 2.0, preview_->height() / 2.0);
    // At a size of 1.5 a pointer 150 right of the centre is tested at 100. The sound needs both a
    // true result from updateSelection and a selection afterwards, so moving off the slices is
    // silent.
    const double s = settings_.prefs().size;
    // The dial is drawn scaled by its size; its hit test is at scale 1.
    if (model_.updateSelection((point->x() - c.x()) / s, (point->y() - c.y()) / s) && model_.selection())
        ports_.playHoverSound(settings_.prefs().hoverSound);
}

} // namespace kestrove
