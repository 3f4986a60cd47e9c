#pragma once

#include "editors/EditorFrame.h"
#include "tools/Marks.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

class QLabel;
class QSlider;
class QSpinBox;

namespace kestrove {

class SegmentedPicker;

// The five background colours of a collage, in order.
const QStringList& collageBackgrounds();
// The collage a new collage editor starts with.
Collage startingCollage();
// The shapes of the picker, width over height: 1:1, 4:3, 16:9, 4:5.
const QList<double>& collageRatios();

// Joins two or more pictures into one, laid out in rows.
class CollageView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 560;

    // `small` holds every picture reduced to at most 600 pixels on its longer side, in order.
    CollageView(QStringList urls, QList<QImage> small, EditorHooks hooks, Collage collage = startingCollage(),
                QWidget* parent = nullptr);

    const Collage& collage() const { return collage_; }
    const QImage& previewPicture() const { return drawn_; }
    QLabel* preview() const { return preview_; }
    SegmentedPicker* shapePicker() const { return shapes_; }
    QSpinBox* acrossStepper() const { return across_; }
    QLabel* acrossLabel() const { return acrossLabel_; }
    QSlider* gapSlider() const { return gap_; }
    QList<Swatch*> swatches() const { return swatches_; }
    EditorButtons* buttons() const { return buttons_; }

    void save();

private:
    void setCollage(const Collage& collage);

    const QStringList urls_;
    const QList<QImage> small_;
    const EditorHooks hooks_;
    Collage collage_;
    QImage drawn_;
    QLabel* preview_;
    SegmentedPicker* shapes_;
    QLabel* acrossLabel_;
    QSpinBox* across_;
    QSlider* gap_;
    QList<Swatch*> swatches_;
    EditorButtons* buttons_;
};

} // namespace kestrove
