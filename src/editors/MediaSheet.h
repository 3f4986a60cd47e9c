#pragma once

// What the trim and the frames-and-cuts sheets share: the preview player, the waveform and the
// filmstrip, loaded on workers and dropped when the sheet is gone first.

#include <QColor>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class QMediaPlayer;
class QPainter;

namespace kestrove {

// Bars of a waveform: 110 peaks, each 0...1.
inline constexpr int kWaveformBars = 110;

// A preview player for the file with its sound output, owned by `owner`. Once the file is
// loaded it pauses on the frame of the last seek (or the start), so it never stays black.
QMediaPlayer* makePreviewPlayer(const QString& file, QObject* owner);
// Pauses the player and puts it exactly at the time; while the file still loads, it goes
// there once loaded.
void seekPlayer(QMediaPlayer* player, double seconds);
// Whether the player is playing forwards.
bool isPlaying(const QMediaPlayer* player);

// Starts the waveform of a file on a worker; `done` gets the bars on the main thread unless
// `owner` is gone first. Unreadable sound gives no bars.
void loadWaveform(QObject* owner, const QString& file, std::function<void(const QList<double>&)> done);
// Starts the filmstrip on a worker; `each` gets every picture on the main thread as it comes,
// unless `owner` is gone first (the worker then stops after the picture it is making).
void loadFilmstrip(QObject* owner, const QString& video, double duration, int count,
                   std::function<void(const QImage&)> each);

// Draws waveform bars as capsules, `gap` apart, across `area`.
void paintBars(QPainter& painter, const QRectF& area, const QList<double>& bars, double gap, QColor colour);

} // namespace kestrove
