#include "editors/MediaSheet.h"

#include "tools/AudioTools.h"
#include "tools/Moments.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPainter>
#include <QPromise>
#include <QUrl>
#include <QVariant>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kestrove {

namespace {

// Where a player still loading its file is to go once it can, and whether it can yet.
constexpr char kPendingSeek[] = "kestrovePendingSeek";
constexpr char kSeekable[] = "kestroveSeekable";

void seekWhenLoaded(QMediaPlayer* player)
{
    const QVariant pending = player->property(kPendingSeek);
    player->setProperty(kPendingSeek, QVariant());
    player->setProperty(kSeekable, true);
    player->setPosition(pending.isValid() ? pending.toLongLong() : player->position());
}

} // namespace

QMediaPlayer* makePreviewPlayer(const QString& file, QObject* owner)
{
    auto* player = new QMediaPlayer(owner);
    player->setAudioOutput(new QAudioOutput(player));
    // A player that has never played shows no picture, and one takes no seek before it has
    // loaded and paused once: loaded, it pauses; then it goes to the last time asked for,
    // which shows the frame there.
    auto loaded = std::make_shared<QMetaObject::Connection>();
    *loaded = QObject::connect(
        player, &QMediaPlayer::mediaStatusChanged, player, [player, loaded](QMediaPlayer::MediaStatus status) {
            if (status != QMediaPlayer::LoadedMedia && status != QMediaPlayer::BufferedMedia) return;
            QObject::disconnect(*loaded);
            if (player->playbackState() != QMediaPlayer::PlayingState) player->pause();
            if (player->isSeekable()) return seekWhenLoaded(player);
            auto seekable = std::make_shared<QMetaObject::Connection>();
            *seekable = QObject::connect(player, &QMediaPlayer::seekableChanged, player, [player, seekable](bool can) {
                if (!can) return;
                QObject::disconnect(*seekable);
                seekWhenLoaded(player);
            });
        });
    player->setSource(QUrl::fromLocalFile(file));
    return player;
}

void seekPlayer(QMediaPlayer* player, double seconds)
{
    if (!player) return;
    const qint64 ms = std::llround(std::max(0.0, seconds) * 1000);
    if (!player->property(kSeekable).toBool()) {
        player->setProperty(kPendingSeek, ms);
        return;
    }
    player->pause();
    player->setPosition(ms);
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
    QFuture<QImage> future = QtConcurrent::run([video, duration, count](QPromise<QImage>& promise) {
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
