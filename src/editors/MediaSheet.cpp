#include "editors/MediaSheet.h"

#include "tools/AudioTools.h"
#include "tools/Moments.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPainter>
#include <QPromise>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace kestrove {

QMediaPlayer* makePreviewPlayer(const QString& file, QObject* owner)
{
    auto* player = new QMediaPlayer(owner);
    player->setAudioOutput(new QAudioOutput(player));
    player->setSource(QUrl::fromLocalFile(file));
    return player;
}

void seekPlayer(QMediaPlayer* player, double seconds)
{
    if (!player) return;
    player->pause();
    player->setPosition(qint64(std::llround(std::max(0.0, seconds) * 1000)));
}

bool isPlaying(const QMediaPlayer* player)
{
    return player && player->playbackState() == QMediaPlayer::PlayingState && player->playbackRate() > 0;
}

void loadWaveform(QObject* owner, const QString& file, std::function<void(const QList<double>&)> done)
{
    // The watcher belongs to the owner: when the owner goes first, so does the watcher, and
    // the result is never delivered.
    auto* watcher = new QFutureWatcher<QList<double>>(owner);
    QObject::connect(watcher, &QFutureWatcher<QList<double>>::finished, owner, [watcher, done = std::move(done)] {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([file] {
        try {
            const std::vector<double> peaks = waveformPeaks(file, kWaveformBars);
            return QList<double>(peaks.begin(), peaks.end());
        } catch (const std::exception&) {
            return QList<double>();
        }
    }));
}

void loadFilmstrip(QObject* owner, const QString& video, double duration, int count,
                   std::function<void(const QImage&)> each)
{
    auto* watcher = new QFutureWatcher<QImage>(owner);
    QObject::connect(watcher, &QFutureWatcher<QImage>::resultReadyAt, owner,
                     [watcher, each = std::move(each)](int index) { each(watcher->resultAt(index)); });
    QObject::connect(watcher, &QFutureWatcher<QImage>::finished, watcher, &QObject::deleteLater);
    QFuture<QImage> future = QtConcurrent::run(
        [video, duration, count](QPromise<QImage>& promise) {
            filmstripFrames(
                video, duration, count, QSize(160, 160), [&](const QImage& picture) { promise.addResult(picture); },
                [&] { return !promise.isCanceled(); });
        });
    watcher->setFuture(future);
    // Going first, the owner takes the watcher with it; the worker hears of it and stops.
    QObject::connect(watcher, &QObject::destroyed, [future]() mutable { future.cancel(); });
}

void paintBars(QPainter& painter, const QRectF& area, const QList<double>& bars, double gap, QColor colour)
{
    if (bars.isEmpty()) return;
    const double width = std::max(1.0, (area.width() - gap * (bars.size() - 1)) / bars.size());
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const double height = std::max(std::clamp(bars[i], 0.0, 1.0) * 52, 3.0);
        const QRectF bar(area.left() + i * (width + gap), area.center().y() - height / 2, width, height);
        painter.drawRoundedRect(bar, width / 2, width / 2);
    }
}

} // namespace kestrove
