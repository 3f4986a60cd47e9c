#pragma once

#include "editors/EditorFrame.h"
#include "tools/FitVideo.h"

#include <QSizeF>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrove {

// The size a fit starts at: about half the file, at least 1 MB; 25 MB for a file above 30 MB.
double startingTarget(qint64 original);
// Megabytes as bytes, cut toward zero; none for a number that is not finite or doesn't fit 64
// bits, so that no target is ever computed from it.
std::optional<qint64> targetBytes(double megabytes);

// What the sheet says of a target for the first video, and whether it can be saved.
struct FitEstimate {
    QString line;
    bool savable = false;
};
FitEstimate fitEstimate(qint64 original, double megabytes, double seconds, QSizeF size, double fps);

// Re-encodes the dropped videos to stay under a size in megabytes.
class FitView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 440;

    FitView(QStringList urls, qint64 original, double seconds, QSizeF size, double fps, EditorHooks hooks,
            double megabytes = 25, QWidget* parent = nullptr);

    double megabytes() const { return megabytes_; }
    QLineEdit* field() const { return field_; }
    QList<QPushButton*> presets() const { return presets_; }
    QLabel* estimate() const { return estimate_; }
    EditorButtons* buttons() const { return buttons_; }

    void setMegabytes(double megabytes);
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    const QStringList urls_;
    const qint64 original_;
    const double seconds_;
    const QSizeF size_;
    const double fps_;
    const EditorHooks hooks_;
    double megabytes_;
    bool shown_ = false;
    QLineEdit* field_;
    QList<QPushButton*> presets_;
    QLabel* estimate_;
    EditorButtons* buttons_;
};

} // namespace kestrove
