/*
 * Edits a working list of pages and leaves the PDF alone until the user saves. Button clicks, cell
 * clicks and drops change `pages_` or `chosen_`, and each handler that changes something ends in
 * `refresh()`, which redraws the grid and sets the buttons from those two. Pages are chosen by id
 * rather than by index, so the choice follows a page when it moves. `before_` keeps the opening
 * order, and saving hands a copy of `pages_` to the shell as a job.
 */
#include "editors/PagesView.h"

#include "core/Texts.h"
#include "editors/PageGrid.h"
#include "tools/EditorJobs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrove {

namespace {

// Each page gets a fresh id because its index changes as soon as pages are moved. `page` stays the
// zero-based place in the source PDF, and the turn starts at 0. A count of 0 gives an empty list.
QList<PageEdit> startingPages(int count)
{
    QList<PageEdit> pages;
    for (int page = 0; page < count; ++page) pages.append(PageEdit{QUuid::createUuid(), page, 0});
    return pages;
}

} // namespace

QList<PageEdit> movePages(QList<PageEdit> pages, const QSet<QUuid>& chosen, int step)
{
    const int n = int(pages.size());
    // Visited from the side the pages move toward, so that a run of chosen pages moves whole.
    for (int k = 0; k < n; ++k) {
        // With step -1 and B, C chosen in A B C D, B swaps with A, then C swaps with A, giving B C
        // A D. From the other side C would find B in its way and stay, and the run would be split.
        const int i = step < 0 ? k : n - 1 - k;
        if (!chosen.contains(pages[i].id)) continue;
        const int j = i + step;
        if (j >= 0 && j < n && !chosen.contains(pages[j].id)) pages.swapItemsAt(i, j);
    }
    return pages;
}

bool dropPage(QList<PageEdit>& pages, const QStringList& texts, int target)
{
    if (pages.isEmpty() || texts.isEmpty()) return false;
    int from = -1;
    for (int i = 0; i < pages.size(); ++i) {
        if (pages[i].id.toString(QUuid::WithoutBraces) == texts.first()) {
            from = i;
            break;
        }
    }
    if (from < 0 || from == target) return false;
    const PageEdit page = pages.takeAt(from);
    // `target` counts places in the list without the dragged page, which is how the page ends at
    // that index: A dropped on 2 in A B C D gives B C A D. The clamp uses the shortened size, so a
    // target past the end appends and a negative one goes to the front.
    pages.insert(std::clamp(target, 0, int(pages.size())), page);
    return true;
}

PagesView::PagesView(QString url, std::shared_ptr<QPdfDocument> document, EditorHooks hooks, QWidget* parent)
    : QWidget(parent),
      url_(std::move(url)),
      hooks_(std::move(hooks)),
      before_(startingPages(document ? document->pageCount() : 0)),
      pages_(before_)
{
    QVBoxLayout* column = editorColumn(*this, kWidth, 16);
    toolbar_ = new QWidget(this);
    auto* tools = new QHBoxLayout(toolbar_);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(8);
    auto tool = [&](const QString& title, const QString& symbol) {
        auto* button = new QPushButton(toolbar_);
        setSymbolLabel(*button, title, symbol);
        button->setMinimumHeight(32);
        tools->addWidget(button);
        return button;
    };
    earlier_ = tool(localize("Earlier"), QStringLiteral("arrow.left"));
    later_ = tool(localize("Later"), QStringLiteral("arrow.right"));
    turn_ = tool(localize("Turn page"), QStringLiteral("rotate.right"));
    delete_ = tool(localize("Delete"), QStringLiteral("trash"));
    // The hint takes what the buttons leave, on two lines where one is not enough.
    auto* hint = new QLabel(localize("Click pages, or drag them around."), toolbar_);
    hint->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tools->addWidget(hint, 1);
    column->addWidget(toolbar_);

    grid_ = new PageGrid(std::move(document), QSize(100, 124), 340, true, this);
    column->addWidget(grid_);
    buttons_ = new EditorButtons(
        localize("Save a copy"), false, hooks_.close, [this] { savePages(); }, this);
    column->addWidget(buttons_);

    connect(earlier_, &QPushButton::clicked, this, [this] { moveChosen(-1); });
    connect(later_, &QPushButton::clicked, this, [this] { moveChosen(+1); });
    connect(turn_, &QPushButton::clicked, this, [this] { turnChosen(); });
    connect(delete_, &QPushButton::clicked, this, [this] { deleteChosen(); });
    connect(grid_, &PageGrid::clicked, this, [this](int index) { toggle(index); });
    connect(grid_, &PageGrid::dropped, this, [this](const QStringList& texts, int index) { drop(texts, index); });
    refresh();
}

void PagesView::toggle(int index)
{
    if (index < 0 || index >= pages_.size()) return;
    const QUuid id = pages_[index].id;
    // `remove` returns false when the id was not in the set, which is the case where the click
    // chooses the page.
    if (!chosen_.remove(id)) chosen_.insert(id);
    refresh();
}

void PagesView::moveChosen(int step)
{
    pages_ = movePages(pages_, chosen_, step);
    refresh();
}

void PagesView::turnChosen()
{
    // Turns add up in steps of 90 and are not wrapped here, so four clicks leave 360.
    for (PageEdit& page : pages_)
        if (chosen_.contains(page.id)) page.turn += 90;
    refresh();
}

void PagesView::deleteChosen()
{
    // The new PDF keeps at least one page.
    if (chosen_.size() >= pages_.size()) return;
    pages_.removeIf([this](const PageEdit& page) { return chosen_.contains(page.id); });
    chosen_.clear();
    refresh();
}

bool PagesView::drop(const QStringList& texts, int index)
{
    if (!dropPage(pages_, texts, index)) return false;
    refresh();
    return true;
}

void PagesView::refresh()
{
    QList<GridPage> cells;
    for (const PageEdit& page : pages_) cells.append({page.id, page.page, page.turn, chosen_.contains(page.id)});
    grid_->setPages(cells);
    toolbar_->setEnabled(!chosen_.isEmpty());
    // Set apart from the toolbar, since choosing every page leaves the other tools usable but
    // would leave nothing to save after a deletion.
    delete_->setEnabled(chosen_.size() < pages_.size());
    buttons_->setSaveEnabled(!pages_.isEmpty() && !pageEditsEqual(pages_, before_));
}

void PagesView::savePages()
{
    // An order like the one it opened with writes nothing; neither does a list without pages.
    if (pages_.isEmpty() || pageEditsEqual(pages_, before_)) return;
    // The job owns copies of the path and the list, so it doesn't depend on the view still being
    // there or unchanged when it runs.
    hooks_.save([url = url_, pages = pages_](const JobContext& ctx) { return organizePagesJob(ctx, {url}, pages); });
}

} // namespace kestrove
