#pragma once

#include "core/Prefs.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QWidget>

class QLabel;
class QSlider;

namespace kestrove {

class Settings;
class SettingsPorts;
class Choice;
class Switch;

// The accent colours offered as swatches, as stored in the settings; the first is the default.
const QStringList& accentPresets();

// The small drawing of a dial style on its card: six segments in the manner of the style, the
// first in the accent colour.
void drawStyleIcon(QPainter& painter, const QRectF& frame, DialStyle style, const QColor& accent);

// The Look tab: style, accent, mode, material, opening, size, names, sound and tap.
class LookPane final : public QWidget {
    Q_OBJECT
public:
    LookPane(Settings& settings, SettingsPorts& ports, QWidget* parent = nullptr);

    // Shows the settings again.
    void refresh();

    QAbstractButton* styleCard(DialStyle style) const { return cards_.at(qsizetype(style)); }
    QAbstractButton* swatch(int preset) const { return swatches_.at(preset); }
    QSlider* sizeSlider() const { return size_; }
    QLabel* sizeText() const { return sizeText_; }
    Choice* modeChoice() const { return mode_; }
    Choice* materialChoice() const { return material_; }
    Choice* motionChoice() const { return motion_; }
    Choice* soundChoice() const { return sound_; }

private:
    void change(const std::function<void(Prefs&)>& edit);

    Settings& settings_;
    SettingsPorts& ports_;
    QList<QAbstractButton*> cards_;
    QList<QAbstractButton*> swatches_;
    QAbstractButton* well_;
    Choice* mode_;
    Choice* material_;
    Choice* motion_;
    Choice* sound_;
    QSlider* size_;
    QLabel* sizeText_;
    Switch* nameInCentre_;
    Switch* namesOnDial_;
    Switch* haptic_;
};

} // namespace kestrove
