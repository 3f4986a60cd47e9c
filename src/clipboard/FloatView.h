#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace kestrove {

class DragHandle;
class FloatModel;
class SymbolButton;
class Thumbnails;

// The inside of the floating shelf: the title with the Stack and Dismiss buttons, then the
// fanned stack of the first three files or the grid of all of them. Files dragged onto it join
// the shelf; files are dragged out of it through their handles.
class FloatView final : public QWidget {
    Q_OBJECT
public:
    FloatView(FloatModel& model, Thumbnails& thumbnails, QWidget* parent = nullptr);

    bool isTarget() const { return target_; }
    QString title() const;
    DragHandle* stackHandle() const { return stackHandle_; }
    SymbolButton* stackButton() const { return stackButton_; }
    SymbolButton* dismissButton() const { return dismissButton_; }
    QWidget* grid() const { return grid_; }
    // The grid's cells, in file order, with their handles and delete buttons.
    QList<DragHandle*> cellHandles() const;
    QList<SymbolButton*> cellDeletes() const;

Q_SIGNALS:
    // Asks the panel to fit itself to the files.
    void resizeRequested();
    // A file is to be opened in its default app.
    void openRequested(const QUrl& file);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuild();
    void stackClicked();
    QImage thumbFor(const QUrl& url);

    FloatModel& model_;
    Thumbnails& thumbnails_;
    bool target_ = false;
    QLabel* title_;
    SymbolButton* stackButton_;
    SymbolButton* dismissButton_;
    QWidget* stack_;
    DragHandle* stackHandle_;
    QScrollArea* scroll_;
    QWidget* grid_;
};

} // namespace kestrove
