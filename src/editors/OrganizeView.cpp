/*
 * Shows a plan of file moves as rows with check boxes and hands the confirmed part on as a job.
 * The constructor builds one row per plan entry, its box checked at first. Unchecking a box puts
 * the group into `off_`, and both the file count and the chosen groups are worked out from the
 * plan minus that set, so the save button and the job agree. Nothing is moved here: organize()
 * gives the save hook a function that calls Organizer::organize.
 */
#include "editors/OrganizeView.h"

#include "core/Colour.h"
#include "core/Texts.h"
#include "platform/desktop/Icons.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kestrove {

namespace {

// At most three names, with no sign that more follow: five files give the first three, and the
// row's count tells the full number.
QString firstNames(const QStringList& files)
{
    QStringList names;
    for (qsizetype i = 0; i < files.size() && i < 3; ++i) names << QFileInfo(files[i]).fileName();
    return names.join(QStringLiteral(", "));
}

// A label that cuts its text at the end instead of wrapping or widening the window.
class ElidedLabel final : public QLabel {
public:
    ElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text))
    {
        // Ignoring the width hint lets the layout make the label narrower than its text, which the
        // cutting depends on.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(full_);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Cut from `full_`, not from the text on show, so a label that grows gets its characters
        // back.
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

// A row of the plan: a click on its symbol, its group's name or its files toggles its box, as a
// click on the box does.
class PlanRow final : public QWidget {
public:
    using QWidget::QWidget;
    QCheckBox* box = nullptr;

protected:
    // Accepting the left press makes this row the receiver of the release; other buttons pass on
    // to the parent.
    void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release outside the row cancels the click. toggle() emits toggled, so the handler
        // connected in the constructor runs as for the box itself.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && box) box->toggle();
    }
};

} // namespace

OrganizeView::OrganizeView(QString folder, Organizer::Plan plan, EditorHooks hooks, QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)), plan_(std::move(plan)), hooks_(std::move(hooks))
{
    QVBoxLayout* column = editorColumn(*this, kWidth, 14);
    auto* intro = new QLabel(localize("These go into their own folders. Everything else stays."), this);
    intro->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    intro->setWordWrap(true);
    column->addWidget(intro);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(2);
    for (const Organizer::PlanEntry& entry : plan_) {
        auto* row = new PlanRow(this);
        row->setFixedHeight(32);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* toggle = new QCheckBox(row);
        // Checked before toggled is connected, so building the rows doesn't run the handler, which
        // needs `buttons_`, made only after the loop.
        toggle->setChecked(true);
        row->box = toggle;
        toggle->setAccessibleName(Organizer::folderName(entry.group));
        auto* symbol = new QLabel(row);
        symbol->setFixedWidth(24);
        symbol->setPixmap(
            platform::symbolPixmap(Organizer::symbol(entry.group), 18, brandColour(), devicePixelRatioF()));
        auto* name = new QLabel(Organizer::folderName(entry.group), row);
        QFont medium = name->font();
        medium.setWeight(QFont::Medium);
        name->setFont(medium);
        auto* files = new ElidedLabel(firstNames(entry.files), row);
        files->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
        auto* count = new QLabel(QString::number(entry.files.size()), row);
        QFont digits = count->font();
        digits.setStyleHint(QFont::Monospace);
        digits.setFamily(QStringLiteral("monospace"));
        count->setFont(digits);
        line->addWidget(toggle);
        line->addWidget(symbol);
        line->addWidget(name);
        line->addWidget(files, 1);
        line->addWidget(count);
        rows->addWidget(row);
        toggles_ << toggle;
        const Organizer::Group group = entry.group;
        connect(toggle, &QCheckBox::toggled, this, [this, group](bool on) {
            if (on)
                off_.remove(group);
            else
                off_.insert(group);
            buttons_->setSaveEnabled(fileCount() > 0);
        });
    }
    column->addLayout(rows);

    // `off_` is still empty here, so fileCount() covers the whole plan, and an empty plan starts
    // with the save button disabled.
    buttons_ = new EditorButtons(
        localize("Organize"), fileCount() > 0, hooks_.close, [this] { organize(); }, this);
    column->addWidget(buttons_);
}

int OrganizeView::fileCount() const
{
    int count = 0;
    for (const Organizer::PlanEntry& entry : plan_)
        if (!off_.contains(entry.group)) count += int(entry.files.size());
    return count;
}

QSet<Organizer::Group> OrganizeView::chosenGroups() const
{
    QSet<Organizer::Group> chosen;
    for (const Organizer::PlanEntry& entry : plan_)
        if (!off_.contains(entry.group)) chosen.insert(entry.group);
    return chosen;
}

void OrganizeView::organize()
{
    if (fileCount() == 0) return;
    // The job holds copies of the folder, the plan and the choice, so boxes toggled later, or the
    // end of this view, don't change it.
    hooks_.save([folder = folder_, plan = plan_, chosen = chosenGroups()](const JobContext&) {
        return Organizer::organize(folder, plan, chosen);
    });
}

QCheckBox* OrganizeView::toggle(Organizer::Group group) const
{
    // The constructor adds one box per plan entry in the same loop, so the indexes match. A group
    // the plan lacks gives null.
    for (qsizetype i = 0; i < plan_.size(); ++i)
        if (plan_[i].group == group) return toggles_[i];
    return nullptr;
}

} // namespace kestrove
