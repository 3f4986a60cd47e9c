#pragma once

#include "editors/EditorFrame.h"
#include "tools/Pdfs.h"

#include <QList>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <memory>

class QPdfDocument;
class QPushButton;

namespace kestrove {

class PageGrid;

// The list with every chosen page moved one place earlier (step -1) or later (+1). A run of
// chosen pages moves as one block; a chosen page at the edge, or blocked by chosen pages that
// touch it, stays.
QList<PageEdit> movePages(QList<PageEdit> pages, const QSet<QUuid>& chosen, int step);

// The dragged page (named by the first text, its id) moved to the place `target`, or to the
// end when `target` is past it. False, with the list unchanged, for a text that names no page
// or a page dropped on its own place.
bool dropPage(QList<PageEdit>& pages, const QStringList& texts, int target);

// Reorders, turns and deletes the pages of one PDF and saves the result as a new PDF.
class PagesView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 680;

    PagesView(QString url, std::shared_ptr<QPdfDocument> document, EditorHooks hooks, QWidget* parent = nullptr);

    const QList<PageEdit>& pages() const { return pages_; }
    const QSet<QUuid>& chosen() const { return chosen_; }
    PageGrid* grid() const { return grid_; }
    QPushButton* earlierButton() const { return earlier_; }
    QPushButton* laterButton() const { return later_; }
    QPushButton* turnButton() const { return turn_; }
    QPushButton* deleteButton() const { return delete_; }
    EditorButtons* buttons() const { return buttons_; }

    void toggle(int index);
    void moveChosen(int step);
    void turnChosen();
    void deleteChosen();
    bool drop(const QStringList& texts, int index);
    void savePages();

private:
    void refresh();

    const QString url_;
    const EditorHooks hooks_;
    const QList<PageEdit> before_;
    QList<PageEdit> pages_;
    QSet<QUuid> chosen_;
    QWidget* toolbar_;
    QPushButton* earlier_;
    QPushButton* later_;
    QPushButton* turn_;
    QPushButton* delete_;
    PageGrid* grid_;
    EditorButtons* buttons_;
};

} // namespace kestrove
