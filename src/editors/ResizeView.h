#pragma once

#include "editors/EditorFrame.h"
#include "tools/PictureEdits.h"

#include <QSize>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace kestrove {

class SegmentedPicker;

// The largest side a resize may ask for, across and down alike: a narrow, tall picture can't
// be made unboundedly high through its width.
inline constexpr int kLargestResizeSide = 12000;

// A whole number in base 10: an optional sign and digits, nothing else; none when the text is
// not one or doesn't fit 64 bits.
std::optional<qint64> wholeNumber(const QString& text);
// The resize the choices ask for: a percentage above 0 wins over the typed width; a width from
// 1 up whose new sides both stay within the largest side; else none.
std::optional<ResizeTarget> resizeTarget(double percent, const QString& width, QSize original);
// "1500 × 1000".
QString sizeLabel(double width, double height);
// The new size of the first picture as the resize will make it; none without a target.
std::optional<QString> resizedSizeText(QSize original, const std::optional<ResizeTarget>& target);

// Resizes every dropped picture by a percentage or to a typed width.
class ResizeView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 380;

    ResizeView(QStringList urls, QSize original, EditorHooks hooks, double percent = 50, QString width = {},
               QWidget* parent = nullptr);

    double percent() const { return percent_; }
    std::optional<ResizeTarget> target() const { return resizeTarget(percent_, widthText(), original_); }
    QString widthText() const;
    QString newSizeText() const;
    SegmentedPicker* sizePicker() const { return picker_; }
    QLineEdit* widthField() const { return field_; }
    EditorButtons* buttons() const { return buttons_; }

    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    const QStringList urls_;
    const QSize original_;
    const EditorHooks hooks_;
    double percent_;
    SegmentedPicker* picker_;
    QWidget* widthRow_;
    QLineEdit* field_;
    QLabel* newSize_;
    EditorButtons* buttons_;
};

} // namespace kestrove
