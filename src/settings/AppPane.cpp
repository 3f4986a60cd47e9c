/*
 * Builds a settings page and keeps its controls in line with the preferences, the updater and the
 * login entry. A click changes one of these sources, and refresh then sets the controls from all
 * of them. It runs when Settings or Updater signals a change, straight after a login change, and
 * once at the end of the constructor. A failed login change is kept in problem_, so its reason
 * stays visible through later refreshes.
 */
#include "settings/AppPane.h"

#include "core/Format.h"
#include "core/LyricsService.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/desktop/Autostart.h"
#include "settings/BrandMark.h"
#include "settings/SettingsControls.h"
#include "settings/Updater.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrove {

namespace {

// The position is what ties the parts together: labels are added in this order, the picked index
// is looked up here, and refresh searches the same array. Its loop counts to 3, so a new entry
// must be counted there too.
constexpr AppLanguage kLanguages[] = {AppLanguage::system, AppLanguage::english, AppLanguage::turkish};

// Inside an AppImage the application's own path lies in a mount that is gone after the run, so a
// login entry must name the image file, which the runtime gives in APPIMAGE.
QString program()
{
    const QString image = qEnvironmentVariable("APPIMAGE");
    return image.isEmpty() ? QCoreApplication::applicationFilePath() : image;
}

// The switch is handed out through the reference, so the caller's member is set while its row is
// being built.
Row* switchRow(const QString& title, Switch*& toggle, QWidget* parent)
{
    toggle = new Switch(title, parent);
    return new Row(title, std::nullopt, toggle, parent);
}

} // namespace

LoginItem LoginItem::autostart()
{
    // The path is worked out at each call and the state is asked for afresh, so nothing here can
    // go stale when the entry is changed elsewhere.
    return {[] { return platform::isAutostartOn(program()); },
            [](bool on, QString* error) { return platform::setAutostart(on, program(), error); }};
}

// Settings and updater are kept as references and must outlive the pane. The login item comes in
// as a pair of functions, so a caller can replace the real autostart entry.
AppPane::AppPane(Settings& settings, Updater& updater, LoginItem login, QWidget* parent)
    : QWidget(parent), settings_(settings), updater_(updater), loginItem_(std::move(login))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    layout->addLayout(brandHeader(this, 26, format(localize("Version %@"), currentVersion())));

    general_ = new Group_(std::nullopt, std::nullopt, this);
    general_->add(switchRow(localize("Open at login"), login_, general_));
    general_->addDivider();
    general_->add(switchRow(localize("Show in the tray"), tray_, general_));
    layout->addWidget(general_);

    languageGroup_ = new Group_(std::nullopt, std::nullopt, this);
    QStringList languages;
    for (AppLanguage l : kLanguages) languages << title(l);
    // The 0 is only a start value; refresh chooses the stored language before the constructor
    // ends.
    language_ = new Choice(QString(), languages, 0, languageGroup_);
    languageGroup_->add(new Row(localize("Language"), std::nullopt, language_, languageGroup_));
    layout->addWidget(languageGroup_);

    auto* updates = new Group_(localize("Updates"), std::nullopt, this);
    updates->add(switchRow(localize("Look for updates daily"), updates_, updates));
    updates->addDivider();
    // Made without a text, as is the row's title below: both depend on the updater's state and are
    // filled in by refresh.
    update_ = new QPushButton(this);
    status_ = new Row(QString(), std::nullopt, update_, updates);
    updates->add(status_);
    layout->addWidget(updates);

    // The note names exactly what leaves the computer and where it goes.
    musicGroup_ =
        new Group_(localize("Music"),
                   localize("This sends the song's name, artist, album and length to " KESTROVE_LYRICS_HOST "."), this);
    musicGroup_->add(switchRow(localize("Lyrics and covers from the internet"), music_, musicGroup_));
    layout->addWidget(musicGroup_);

    auto* closing =
        new QLabel(localize("Kestrove works on your files here, on this computer. It sends nothing anywhere "
                            "unless you turn it on above."),
                   this);
    closing->setWordWrap(true);
    closing->setFont(settingsFont(12));
    // The window's own quiet colour: a style sheet's palette() is the application's, light on
    // the dark settings window.
    closing->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(closing);

    // The switches are connected to clicked, which setChecked doesn't emit. With toggled, refresh
    // setting a switch would write the preference again.
    connect(login_, &QAbstractButton::clicked, this, [this](bool on) { setOpenAtLogin(on); });
    // The preferences are copied, changed in one field and set as a whole, so the other fields
    // keep their values. The handlers below do the same.
    connect(tray_, &QAbstractButton::clicked, this, [this](bool on) {
        Prefs p = settings_.prefs();
        p.menuBar = on;
        settings_.setPrefs(p);
    });
    connect(language_, &Choice::picked, this, [this](int index) {
        Prefs p = settings_.prefs();
        p.language = kLanguages[index];
        settings_.setPrefs(p);
    });
    connect(updates_, &QAbstractButton::clicked, this, [this](bool on) {
        Prefs p = settings_.prefs();
        p.updates = on;
        settings_.setPrefs(p);
    });
    connect(music_, &QAbstractButton::clicked, this, [this](bool on) {
        Prefs p = settings_.prefs();
        p.onlineMusic = on;
        settings_.setPrefs(p);
    });
    // One button does two jobs, chosen by the state at the moment of the click. After a failed
    // attempt it checks again.
    connect(update_, &QPushButton::clicked, this, [this] {
        if (updater_.state().kind == Updater::Kind::available)
            updater_.install();
        else
            updater_.checkForUpdate();
    });
    connect(&settings_, &Settings::changed, this, &AppPane::refresh);
    connect(&updater_, &Updater::stateChanged, this, &AppPane::refresh);
    // Must come last: refresh uses the controls made above, and their pointers hold nothing usable
    // until then.
    refresh();
}

QString AppPane::statusText() const
{
    const Updater::State& state = updater_.state();
    // Comes before the state, so a build without update checks shows this text whatever the
    // updater's state says.
    if (!updater_.looksForUpdates()) return localize("This build doesn't look for updates");
    switch (state.kind) {
    case Updater::Kind::idle: return format(localize("Version %@"), currentVersion());
    case Updater::Kind::checking: return localize("Looking…");
    case Updater::Kind::current: return localize("You have the newest version");
    case Updater::Kind::available: return format(localize("Kestrove %@ is out"), state.release.version);
    case Updater::Kind::installing: return localize("Installing the update…");
    // The updater's own words, shown as they are.
    case Updater::Kind::failed: return state.text;
    }
    return {};
}

// The click has already flipped the switch, so refresh is needed on both ways out: it asks the
// login item again and turns the switch back if the change didn't take. No signal connected here
// reports a login change, hence the direct call.
void AppPane::setOpenAtLogin(bool on)
{
    QString error;
    if (loginItem_.set(on, &error))
        problem_.reset();
    else
        problem_ = error;
    refresh();
}

void AppPane::refresh()
{
    const Prefs& p = settings_.prefs();
    // The switch shows what is really there, also after a change that failed.
    login_->setChecked(loginItem_.isOn());
    tray_->setChecked(p.menuBar);
    // One note has to serve two messages, and a failure goes first. It stays until a login change
    // succeeds; until then the hint about the hidden tray icon waits.
    if (problem_)
        general_->setNote(problem_);
    else if (!p.menuBar)
        general_->setNote(localize("To get back here, start Kestrove again."));
    else
        general_->setNote(std::nullopt);

    for (int i = 0; i < 3; ++i)
        if (kLanguages[i] == p.language) language_->setChosen(i);
    // The optional is written out because both branches of the conditional need a common type,
    // which nullopt and a plain QString don't have.
    languageGroup_->setNote(
        p.language == AppLanguage::system
            ? std::nullopt
            : std::optional<QString>(localize("Some desktop windows change after you reopen Kestrove.")));

    updates_->setChecked(p.updates);
    // Only the use of the switch is blocked; it still shows the stored preference.
    updates_->setEnabled(updater_.looksForUpdates());
    status_->setTitle(statusText());
    const Updater::Kind kind = updater_.state().kind;
    // The label follows the same test as the click handler, so "Install" appears only when a click
    // installs. While checking or installing it reads "Check now" but is disabled, which keeps a
    // second click from starting another run.
    update_->setText(kind == Updater::Kind::available ? localize("Install") : localize("Check now"));
    update_->setEnabled(updater_.looksForUpdates() && kind != Updater::Kind::checking &&
                        kind != Updater::Kind::installing);
    music_->setChecked(p.onlineMusic);
}

} // namespace kestrove
