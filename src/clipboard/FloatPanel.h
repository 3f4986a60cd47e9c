#pragma once

#include "clipboard/FloatModel.h"
#include "clipboard/Thumbnails.h"

#include <QWidget>

namespace kestrove {

class FloatView;

// Where the shelf first shows for a pointer at `point`: 20 points to its right, centred on it
// vertically, kept 16 points inside `area` on the right and at the top and bottom.
QPoint shelfOrigin(QPoint point, QSize panel, const QRect& area);
// The shelf's frame at `size` with its top-right corner where `current` has it, kept 4 points
// inside `area` (when there is one).
QRect shelfFrame(const QRect& current, QSize size, const QRect& area);

// The floating shelf: a small window above every other, on every desktop, that never takes the
// keyboard. It collects files for later (nothing is copied or moved), grows from a stack of
// three thumbnails to a grid of all files, and can be moved by its background.
class FloatPanel final : public QWidget {
    Q_OBJECT
public:
    explicit FloatPanel(QWidget* parent = nullptr);
    ~FloatPanel() override;

    FloatModel& model() { return model_; }
    FloatView& view() const { return *view_; }

    // Adds files and shows the shelf; placed near the pointer when it was hidden.
    void addFiles(const QList<QUrl>& urls);
    // Resizes to the files, or hides the shelf when there are none.
    void fitToContent();

Q_SIGNALS:
    // A file is to be opened in its default app.
    void openRequested(const QUrl& file);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyShape();

    FloatModel model_;
    Thumbnails thumbnails_;
    FloatView* view_;
    bool shaped_ = false;
    std::optional<QPoint> grab_; // where the background was pressed, while the shelf is moved
};

} // namespace kestrove
