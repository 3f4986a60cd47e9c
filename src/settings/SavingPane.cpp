/*
 * Lets the user pick where results are saved, what happens when a job is done and whether copied
 * clips are kept. Each control writes straight to its store: it copies the current prefs, changes
 * one field and puts the copy back, while the clipboard controls call the history. In the other
 * direction, refresh() copies the stored values into the widgets, and it runs at the end of the
 * constructor and whenever the settings or the history report a change. That round trip must not
 * turn a shown value into a new write, so refresh() blocks the signals of the switches it sets.
 */
#include "settings/SavingPane.h"

#include "core/Format.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsPorts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrove {

// Blocks until the dialog closes. Cancelling and accepting with nothing selected both give
// nullopt, so callers have one case to handle.
std::optional<QString> askForFolder(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Qt's own dialog: it speaks the app's language (Qt's translations are loaded with it),
    // where the desktop's dialog would speak the desktop's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

void chooseSaveFolder(Settings& settings, SettingsPorts& ports, QWidget* parent)
{
    // The question goes through the ports, and both no answer and an empty path leave the prefs
    // untouched.
    const std::optional<QString> folder = ports.chooseFolder(parent);
    if (!folder || folder->isEmpty()) return;
    Prefs p = settings.prefs();
    // Cleaning turns "/data//out/../pics/" into "/data/pics". Dropping the trailing slash matters
    // to refresh(), because fileName() of a path that ends in a slash is empty.
    p.folder = QDir::cleanPath(*folder);
    settings.setPrefs(p);
    // Read afresh, so the second write builds on what is stored after the first. With the folder
    // written first, these two steps don't pass through a state where the place is a folder but
    // none is set.
    p = settings.prefs();
    p.place = SavePlace::folder;
    settings.setPrefs(p);
}

namespace {

// The path with the home folder written as a tilde.
QString tildePath(const QString& path)
{
    // The prefix is compared with its slash, so with home "/home/user" the path
    // "/home/user/Pictures" becomes "~/Pictures", while "/home/user2" stays whole.
    const QString home = QDir::homePath();
    if (path == home) return QStringLiteral("~");
    if (path.startsWith(home + u'/')) return u'~' + path.mid(home.size());
    return path;
}

} // namespace

SavingPane::SavingPane(Settings& settings, SettingsPorts& ports, ClipHistory* clips, QWidget* parent)
    : QWidget(parent), settings_(settings), ports_(ports), clips_(clips)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(new Heading(localize("Saving"), localize("Originals are never changed or overwritten."), this));

    auto* results =
        new Group_(localize("Save results"),
                   localize("Files from Photos, Mail or a browser go to Downloads unless you pick a folder."), this);
    // The labels must stand in the order of SavePlace's values: the picked index is cast to
    // SavePlace and the stored place is cast back to an index.
    place_ = new Choice(localize("Place"),
                        {localize("Beside the original"), localize("Downloads"), localize("One folder")}, 0);
    results->add(place_);
    folderDivider_ = results->addDivider();
    change_ = new QPushButton(localize("Change…"));
    change_->setObjectName(QStringLiteral("change"));
    // Title and detail start empty and are filled by refresh() once there is a folder to show. An
    // empty detail, unlike nullopt, keeps its line visible.
    folderRow_ = new Row(QString(), QString(), change_);
    results->add(folderRow_);
    layout->addWidget(results);

    auto* done = new Group_(localize("When it's done"), std::nullopt, this);
    reveal_ = new Switch(localize("Show it in the file manager"));
    done->add(new Row(localize("Show it in the file manager"), std::nullopt, reveal_));
    done->addDivider();
    sound_ = new Switch(localize("Play a sound"));
    done->add(new Row(localize("Play a sound"), std::nullopt, sound_));
    layout->addWidget(done);

    // Without a history the three clipboard widgets stay null, so code that uses them must test
    // clips_ first, as refresh() does.
    if (clips_) {
        auto* history = new Group_(localize("Clipboard"),
                                   localize("Kept for 7 days, only on this computer. Starred ones stay."), this);
        clipsOn_ = new Switch(localize("Keep what you copy"));
        history->add(new Row(localize("Keep what you copy"), std::nullopt, clipsOn_));
        history->addDivider();
        clear_ = new QPushButton(localize("Clear all but starred"));
        clear_->setObjectName(QStringLiteral("clear"));
        clipsRow_ = new Row(QString(), std::nullopt, clear_);
        history->add(clipsRow_);
        layout->addWidget(history);
        connect(clipsOn_, &QAbstractButton::toggled, this, [this](bool on) { clips_->setOn(on); });
        // At once and without asking; starred clips stay, so there is nothing to undo by mistake.
        connect(clear_, &QPushButton::clicked, this, [this] { clips_->clearAllButStarred(); });
        connect(clips_, &ClipHistory::changed, this, &SavingPane::refresh);
    }

    connect(place_, &Choice::picked, this, [this](int i) {
        const SavePlace place = SavePlace(i);
        // A folder stored earlier is used again without asking. Only when there is none does the
        // dialog open, and chooseSaveFolder() then sets the place itself, hence the early return.
        if (place == SavePlace::folder && !settings_.prefs().folder) {
            chooseSaveFolder(settings_, ports_, this);
            refresh(); // a cancelled dialog shows the stored place again
            return;
        }
        Prefs p = settings_.prefs();
        p.place = place;
        settings_.setPrefs(p);
        refresh();
    });
    connect(change_, &QPushButton::clicked, this, [this] {
        chooseSaveFolder(settings_, ports_, this);
        refresh();
    });
    // toggled also fires when code calls setChecked, which is why refresh() blocks it.
    connect(reveal_, &QAbstractButton::toggled, this, [this](bool on) {
        Prefs p = settings_.prefs();
        p.reveal = on;
        settings_.setPrefs(p);
    });
    connect(sound_, &QAbstractButton::toggled, this, [this](bool on) {
        Prefs p = settings_.prefs();
        p.doneSound = on;
        settings_.setPrefs(p);
    });
    connect(&settings_, &Settings::changed, this, [this] { refresh(); });
    refresh();
}

void SavingPane::refresh()
{
    const Prefs& p = settings_.prefs();
    place_->setChosen(int(p.place));
    // The folder may be stored while another place is chosen. The row and its divider then hide
    // together, and the path is kept for later.
    const bool showFolder = p.place == SavePlace::folder && p.folder;
    folderDivider_->setVisible(showFolder);
    folderRow_->setVisible(showFolder);
    if (showFolder) {
        // The title is a name from the disk, not a text of the app: never localized.
        folderRow_->setTitle(QFileInfo(*p.folder).fileName());
        folderRow_->setDetail(tildePath(*p.folder));
    }
    for (auto [toggle, value] : {std::pair{reveal_, p.reveal}, {sound_, p.doneSound}}) {
        // Without the block, setChecked would emit toggled and write the prefs from inside
        // refresh().
        const QSignalBlocker block(toggle);
        toggle->setChecked(value);
    }
    if (clips_) {
        const QSignalBlocker block(clipsOn_);
        clipsOn_->setChecked(clips_->isOn());
        clipsRow_->setTitle(format(localize("%d saved"), clips_->count()));
        // Enabled while at least one clip is unstarred: 5 saved with 2 starred can be cleared, 2
        // saved with 2 starred cannot.
        clear_->setEnabled(clips_->count() > clips_->starredCount());
    }
}

} // namespace kestrove
