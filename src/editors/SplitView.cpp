/*
 * Shows the pages of one PDF in a grid and hands one of two jobs to the save hook: split into
 * single pages, or extract the clicked pages. The set of chosen page indexes is the only selection
 * state; a click changes it through toggle(), and refresh() then carries it to the cells, the
 * button title and the enabled state. The jobs capture copies, so they run without touching the
 * widget.
 */
#include "editors/SplitView.h"

#include "core/Format.h"
#include "core/Texts.h"
#include "editors/PageGrid.h"
#include "tools/EditorJobs.h"
#include "tools/PdfPages.h"
#include "tools/ToolError.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrove {

QString savePagesTitle(qsizetype chosen)
{
    // With nothing chosen the title carries no number, so "Save 0 pages" never appears.
    return chosen == 0 ? localize("Save pages") : format(localize("Save %d pages"), chosen);
}

SplitView::SplitView(QString url, std::shared_ptr<QPdfDocument> document, EditorHooks hooks, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), hooks_(std::move(hooks))
{
    QVBoxLayout* column = editorColumn(*this, kWidth, 16);
    auto* hint = new QLabel(localize("Click the pages you want to keep."), this);
    hint->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    column->addWidget(hint);

    // The count is read before the document is moved into the grid, since the pointer is empty
    // afterwards. Without a document the grid gets no cells.
    const int pages = document ? document->pageCount() : 0;
    grid_ = new PageGrid(std::move(document), QSize(96, 124), 330, false, this);
    column->addWidget(grid_);

    auto* row = new QHBoxLayout;
    everyPage_ = new QPushButton(localize("One file per page"), this);
    everyPage_->setMinimumHeight(32);
    row->addWidget(everyPage_);
    buttons_ = new EditorButtons(
        savePagesTitle(0), false, hooks_.close, [this] { saveSplit(); }, this);
    row->addWidget(buttons_, 1);
    column->addLayout(row);

    connect(everyPage_, &QPushButton::clicked, this, [this] { splitEveryPage(); });
    connect(grid_, &PageGrid::clicked, this, [this](int index) { toggle(index); });
    QList<GridPage> cells;
    for (int page = 0; page < pages; ++page) cells.append({QUuid::createUuid(), page, 0, false});
    grid_->setPages(cells);
    refresh();
}

void SplitView::toggle(int page)
{
    // QSet::remove returns false when the page was not in the set, so one lookup decides between
    // dropping and adding it.
    if (!chosen_.remove(page)) chosen_.insert(page);
    refresh();
}

void SplitView::refresh()
{
    QList<GridPage> cells = grid_->pages();
    // Each cell's mark is worked out anew from chosen_, matched by the cell's page and not by its
    // place in the list.
    for (GridPage& cell : cells) cell.chosen = chosen_.contains(cell.page);
    grid_->setPages(cells);
    buttons_->saveButton()->setText(savePagesTitle(chosen_.size()));
    buttons_->setSaveEnabled(!chosen_.isEmpty());
}

void SplitView::splitEveryPage()
{
    hooks_.save([url = url_](const JobContext& ctx) {
        JobResult result;
        try {
            result.outputs << splitPDF(ctx, url);
        } catch (const std::exception& error) {
            result.failures << errorText(error);
        }
        return result;
    });
}

void SplitView::saveSplit()
{
    // A QSet has no order, so the pages are sorted: clicks on 4 and then 1 give 1, 4.
    QList<int> pages(chosen_.begin(), chosen_.end());
    std::sort(pages.begin(), pages.end());
    hooks_.save([url = url_, pages](const JobContext& ctx) { return extractPagesJob(ctx, {url}, pages); });
}

} // namespace kestrove
