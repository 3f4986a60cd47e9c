#pragma once

#include "editors/EditorFrame.h"
#include "tools/Marks.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QSlider;

namespace kestrove {

// The backdrop a new backdrop editor starts with.
Backdrop startingBackdrop();

// Sets every dropped picture on a backdrop; the preview shows the first.
class BackdropView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 560;

    // `small` is the first picture reduced to at most 900 pixels on its longer side.
    BackdropView(QStringList urls, QImage small, EditorHooks hooks, Backdrop backdrop = startingBackdrop(),
                 QWidget* parent = nullptr);

    const Backdrop& backdrop() const { return backdrop_; }
    // The picture the preview shows; null while the drawing fails.
    const QImage& previewPicture() const { return drawn_; }
    QLabel* preview() const { return preview_; }
    QList<Swatch*> swatches() const { return swatches_; }
    QSlider* marginSlider() const { return margin_; }
    QCheckBox* shadowToggle() const { return shadow_; }
    EditorButtons* buttons() const { return buttons_; }

    void save();

private:
    void setBackdrop(const Backdrop& backdrop);

    const QStringList urls_;
    const QImage small_;
    const EditorHooks hooks_;
    Backdrop backdrop_;
    QImage drawn_;
    QLabel* preview_;
    QList<Swatch*> swatches_;
    QSlider* margin_;
    QSlider* corner_;
    QCheckBox* shadow_;
    EditorButtons* buttons_;
};

} // namespace kestrove
