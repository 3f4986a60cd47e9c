/*
 * Lists an app together with its leftovers, each with a switch, and hands the chosen ones to the
 * save hook to be put in the Trash. The first show starts a search on a worker thread; its answer
 * reaches setFound(), which builds the rows and unlocks the button. From then on the switches only
 * edit a set of urls that are turned off, and the total and the items to move are worked out from
 * the findings minus that set.
 */
#include "editors/UninstallView.h"

#include "core/Texts.h"
#include "tools/FileInfo.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace kestrove {

namespace {

QString secondary()
{
    return QStringLiteral("color: palette(placeholder-text);");
}

// The Icon key of a desktop entry's main group: a file, or a name the icon themes know.
QString iconKey(const QString& entryFile)
{
    QFile file(entryFile);
    // An entry that can't be opened gives an empty key, just like one without an icon; appIcon()
    // then goes by the app's id.
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Turns true inside the main group only, so an Icon line belonging to another group, such as a
    // desktop action, is passed over. At most the first 1 MiB is read.
    bool main = false;
    for (const QByteArray& raw : file.read(1 << 20).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            main = line == "[Desktop Entry]";
        else if (main && line.startsWith("Icon="))
            return QString::fromUtf8(line.mid(5)).trimmed();
    }
    return {};
}

// The app's own icon, as its desktop entry names it: a file, one of the user's or the sandbox's
// exported icons, or the desktop theme's; the generic one of its file otherwise.
QPixmap appIcon(const RemovableApp& app, const LeftoverPlaces& places, int side)
{
    // Only two kinds of app have an entry to look at: the one flatpak exports under the app's id,
    // or the first item of a desktop entry app. value(0) gives an empty string when there are no
    // items.
    const QString entry =
        app.kind == RemovableApp::Kind::flatpak
            ? places.data + QStringLiteral("/flatpak/exports/share/applications/") + app.id + QStringLiteral(".desktop")
        : app.kind == RemovableApp::Kind::desktopEntry ? app.items.value(0)
                                                       : QString();
    QString key = entry.isEmpty() ? QString() : iconKey(entry);
    if (key.isEmpty()) key = app.id;
    // An absolute path is loaded directly. If that fails, the themes are skipped, as a path is no
    // theme name, and the file's generic icon is used.
    if (key.startsWith(u'/')) {
        const QPixmap file(key);
        if (!file.isNull()) return file.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else {
        // The first picture that loads wins: the user's own icons before the flatpak exports,
        // large sizes before small ones so that they are scaled down, and PNG before SVG within a
        // size.
        for (const QString& themes : {places.data + QStringLiteral("/icons/hicolor"),
                                      places.data + QStringLiteral("/flatpak/exports/share/icons/hicolor")}) {
            for (const char* size : {"256x256", "128x128", "64x64", "48x48", "scalable"}) {
                for (const char* type : {".png", ".svg"}) {
                    const QString path =
                        themes + u'/' + QLatin1String(size) + QStringLiteral("/apps/") + key + QLatin1String(type);
                    const QPixmap found = QFileInfo::exists(path) ? QIcon(path).pixmap(side, side) : QPixmap();
                    if (!found.isNull()) return found;
                }
            }
        }
        const QIcon themed = QIcon::fromTheme(key);
        if (!themed.isNull()) return themed.pixmap(side, side);
    }
    return QFileIconProvider().icon(QFileInfo(app.items.value(0))).pixmap(side, side);
}

} // namespace

UninstallView::UninstallView(RemovableApp app, LeftoverPlaces places, EditorHooks hooks, QWidget* parent)
    : QWidget(parent), app_(std::move(app)), places_(std::move(places)), hooks_(std::move(hooks))
{
    QVBoxLayout* column = editorColumn(*this, kWidth, 14);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* icon = new QLabel(this);
    icon->setPixmap(appIcon(app_, places_, 56));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* name = new QLabel(app_.name, this);
    QFont title = name->font();
    title.setPointSizeF(title.pointSizeF() * 1.4);
    title.setBold(true);
    name->setFont(title);
    summary_ = new QLabel(localize("Looking for what it left behind…"), this);
    summary_->setStyleSheet(secondary());
    titles->addWidget(name);
    titles->addWidget(summary_);
    header->addWidget(icon);
    header->addLayout(titles, 1);
    column->addLayout(header);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll_);
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(2);
    scroll_->setWidget(list);
    // The list and the note stay hidden until setFound() has rows to show; until then the summary
    // line tells that the search is running.
    scroll_->hide();
    column->addWidget(scroll_);

    note_ = new QLabel(localize("Everything goes to the Trash, so you can still put it back."), this);
    note_->setStyleSheet(secondary());
    note_->setWordWrap(true);
    note_->hide();
    column->addWidget(note_);

    buttons_ = new EditorButtons(
        localize("Move to Trash"), false, hooks_.close, [this] { moveToTrash(); }, this);
    column->addWidget(buttons_);
}

void UninstallView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startSearch();
}

void UninstallView::startSearch()
{
    // Every show of the window comes through here. searching_ stays set after the answer, so one
    // view searches once, and findings that were set beforehand make the search needless.
    if (found_ || searching_) return;
    searching_ = true;
    QPointer<UninstallView> self(this);
    // The watcher lives on the view's thread, so its finished signal arrives there and setFound()
    // may touch widgets. The worker gets its own copies of the app and the places and uses no
    // member of the view.
    auto* watcher = new QFutureWatcher<QList<Leftover>>(this);
    connect(watcher, &QFutureWatcher<QList<Leftover>>::finished, this, [self, watcher] {
        if (self) self->setFound(watcher->result());
        watcher->deleteLater();
    });
    // Measuring leftovers can take long; the window stays responsive, and a window closed
    // meanwhile just drops the answer.
    watcher->setFuture(QtConcurrent::run([app = app_, places = places_] { return findLeftovers(app, places); }));
}

void UninstallView::setFound(const QList<Leftover>& found)
{
    // Rows and toggles are appended without clearing earlier ones, so this expects to be called
    // once per view. toggles_ keeps the order of the findings: the switch at index i belongs to
    // the item at index i, which toggle() relies on.
    found_ = found;
    for (const Leftover& item : found) {
        auto* row = new QWidget(rows_->parentWidget());
        row->setFixedHeight(28);
        row->setToolTip(item.url);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* toggle = new QCheckBox(row);
        toggle->setChecked(true);
        toggle->setAccessibleName(item.label + u' ' + QFileInfo(item.url).fileName());
        // The app's own items are switched on and locked, so a user can't send off the leftovers
        // and keep the app.
        const bool isApp = app_.items.contains(item.url);
        toggle->setEnabled(!isApp);
        auto* label = new QLabel(item.label, row);
        QFont medium = label->font();
        medium.setWeight(QFont::Medium);
        label->setFont(medium);
        auto* name = new QLabel(row);
        name->setStyleSheet(secondary());
        // The name's own width is ignored in the layout, so a long one can't widen the row; it
        // gets what the label and the size leave over.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        const QString fileName = QFileInfo(item.url).fileName();
        name->setText(fileName);
        name->setMinimumWidth(40);
        auto* size = new QLabel(byteCountText(item.size), row);
        line->addWidget(toggle);
        line->addWidget(label);
        line->addWidget(name, 1);
        line->addWidget(size);
        rows_->addWidget(row);
        toggles_ << toggle;
        // The slot runs long after this loop, so it captures a copy of the url and not the loop's
        // reference.
        const QString url = item.url;
        connect(toggle, &QCheckBox::toggled, this, [this, url](bool on) {
            if (on)
                off_.remove(url);
            else
                off_.insert(url);
            refresh();
        });
        // The middle of a long name is what is left out, once the row's width is known.
        QMetaObject::invokeMethod(
            name,
            [name, fileName] {
                name->setText(name->fontMetrics().elidedText(fileName, Qt::ElideMiddle, name->width()));
            },
            Qt::QueuedConnection);
    }
    // Each row takes 28 pixels and 2 of spacing: four items give 120 pixels, and from nine on the
    // list stays at 270 and scrolls.
    scroll_->setFixedHeight(std::min(30 * int(found.size()), 270));
    scroll_->show();
    note_->show();
    refresh();
    // The list and the note have just appeared, so a surrounding window is fitted to the new
    // content.
    if (QWidget* top = window(); top && top != this) top->adjustSize();
}

qint64 UninstallView::total() const
{
    qint64 sum = 0;
    // Before the search has answered there is nothing to add up, and the total is 0.
    if (found_)
        for (const Leftover& item : *found_)
            if (!off_.contains(item.url)) sum += item.size;
    return sum;
}

QStringList UninstallView::chosenItems() const
{
    // Follows the same rule as total(), so the size shown is that of exactly these items. The
    // order is that of the findings.
    QStringList items;
    if (found_)
        for (const Leftover& item : *found_)
            if (!off_.contains(item.url)) items << item.url;
    return items;
}

void UninstallView::refresh()
{
    if (found_) summary_->setText(byteCountText(total()));
    // Saving depends only on the answer having arrived, not on how many switches are on.
    buttons_->setSaveEnabled(found_.has_value());
}

void UninstallView::moveToTrash()
{
    if (!found_) return;
    // The items are gathered now, on the view's thread; the job holds the finished list and
    // ignores later switching.
    hooks_.save([items = chosenItems()](const JobContext&) { return trashAll(items); });
}

QCheckBox* UninstallView::toggle(const QString& url) const
{
    // Null until the findings are there, and also for a url that isn't among them. With a repeated
    // url the first match is returned.
    if (!found_) return nullptr;
    for (qsizetype i = 0; i < found_->size(); ++i)
        if ((*found_)[i].url == url) return toggles_[i];
    return nullptr;
}

} // namespace kestrove
