#pragma once

#include "editors/EditorFrame.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <memory>

class QPdfDocument;
class QPushButton;

namespace kestrove {

class PageGrid;

// The title of the save button for so many chosen pages.
QString savePagesTitle(qsizetype chosen);

// Splits one PDF: every page as a file of its own, or the clicked pages as one new PDF.
class SplitView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 620;

    SplitView(QString url, std::shared_ptr<QPdfDocument> document, EditorHooks hooks, QWidget* parent = nullptr);

    const QSet<int>& chosen() const { return chosen_; }
    PageGrid* grid() const { return grid_; }
    QPushButton* everyPageButton() const { return everyPage_; }
    EditorButtons* buttons() const { return buttons_; }

    void toggle(int page);
    void splitEveryPage();
    void saveSplit();

private:
    void refresh();

    const QString url_;
    const EditorHooks hooks_;
    QSet<int> chosen_;
    PageGrid* grid_;
    QPushButton* everyPage_;
    EditorButtons* buttons_;
};

} // namespace kestrove
