/*
 * Gathers the facts of a file or folder as label and value rows, and words byte counts. fileInfo
 * sets the order of the rows and calls addKindRows for those that depend on the kind of file. A
 * probe that fails or a value that makes no sense adds no row, so one unreadable fact doesn't stop
 * the others.
 */
#include "tools/FileInfo.h"

#include "core/Durations.h"
#include "core/FileKind.h"
#include "core/FolderSize.h"
#include "core/Format.h"
#include "core/Texts.h"
#include "platform/images/Images.h"
#include "platform/images/MediaPictureGps.h"
#include "platform/media/MediaProbe.h"
#include "tools/Moments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QPdfDocument>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <cmath>

namespace kestrove {

namespace {

constexpr const char* kTimes = " × ";

QString number(double value, int decimals)
{
    // Trailing zeros go, as in "1 MB" and "1.2 GB".
    QString text = QString::number(value, 'f', decimals);
    // Only a text with a decimal point is trimmed; without this check 120 with no decimals would
    // lose its zero and read 12.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) text.chop(1);
        // When all the decimals were zeros the point is left over: 2.00 becomes "2." and then "2".
        if (text.endsWith(u'.')) text.chop(1);
    }
    // The comma comes last because the trimming above looks for a point.
    if (turkishUI()) text.replace(u'.', u',');
    return text;
}

void addKindRows(QList<InfoRow>& rows, const QString& path)
{
    switch (fileKindOfUrl(path)) {
    case FileKind::pdf: {
        QPdfDocument document;
        const QPdfDocument::Error error = document.load(path);
        // A PDF that needs a password still gets its row, while any other load error leaves the
        // row out.
        if (error == QPdfDocument::Error::IncorrectPassword) {
            rows << InfoRow{localize("Pages"), localize("Locked")};
        } else if (error == QPdfDocument::Error::None) {
            rows << InfoRow{localize("Pages"), QString::number(document.pageCount())};
        }
        return;
    }
    case FileKind::image: {
        const std::optional<platform::PictureInfo> info = platform::readPictureInfo(path);
        if (!info || info->width <= 0 || info->height <= 0) return;
        // Orientations 5 to 8 turn the picture a quarter: shown upright, the sides swap.
        const bool quarter = info->orientation >= 5;
        // A picture stored as 4000 by 3000 with orientation 6 is listed as 3000 × 4000.
        const int width = quarter ? info->height : info->width;
        const int height = quarter ? info->width : info->height;
        rows << InfoRow{localize("Dimensions"), QString::number(width) + kTimes + QString::number(height)};
        rows << InfoRow{localize("Location saved inside"),
                        platform::pictureHasLocation(path) ? localize("Yes") : localize("No")};
        return;
    }
    case FileKind::video:
    case FileKind::audio: {
        const std::optional<platform::MediaInfo> info = platform::probeMedia(path);
        if (!info) return;
        // An infinite, NaN or zero duration can't be shown as a clock time, so the row is dropped.
        if (std::isfinite(info->duration) && info->duration > 0) {
            rows << InfoRow{localize("Length"), clockTextTenths(info->duration)};
        }
        if (info->video) {
            const auto& video = *info->video;
            // The frame rate is rounded to a whole number: 29.97 shows as 30 fps.
            rows << InfoRow{localize("Dimensions"),
                            QString::number(static_cast<long>(video.uprightWidth())) + kTimes +
                                QString::number(static_cast<long>(video.uprightHeight())) + QStringLiteral(", ") +
                                QString::number(std::lround(video.frameRate)) + QStringLiteral(" fps")};
        }
        if (info->audio && info->audio->sampleRate > 0) {
            rows << InfoRow{localize("Sound"),
                            QString::number(info->audio->sampleRate) + QStringLiteral(" Hz, ") +
                                (info->audio->channels == 1 ? localize("mono") : localize("stereo"))};
        }
        return;
    }
    default: return;
    }
}

// The description of a file's type in the interface language, from the desktop's type
// database; QMimeType::comment() follows the system's language instead.
QString kindText(const QMimeType& type)
{
    // English descriptions in the type database carry no xml:lang attribute. A missing attribute
    // reads as empty, so an empty wanted value picks them.
    const QString wanted = turkishUI() ? QStringLiteral("tr") : QString();
    // When no such file is found the path is empty, opening it fails, and the type's own comment
    // is used.
    QFile xml(QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                     QStringLiteral("mime/") + type.name() + QStringLiteral(".xml")));
    if (xml.open(QIODevice::ReadOnly)) {
        QXmlStreamReader reader(&xml);
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"comment" &&
                reader.attributes().value(QStringLiteral("xml:lang")) == wanted)
                return reader.readElementText();
        }
    }
    return type.comment();
}

QString abbreviatedWithTilde(const QString& folder)
{
    const QString home = QDir::homePath();
    if (folder == home) return QStringLiteral("~");
    // The slash keeps a sibling folder from matching: with home /home/a, the folder /home/ab stays
    // as it is.
    if (folder.startsWith(home + u'/')) return u'~' + folder.mid(home.size());
    return folder;
}

} // namespace

QString byteCountText(qint64 bytes)
{
    if (bytes == 0) return localize("Zero KB");
    if (bytes == 1) return localize("1 byte");
    // The lower bound lets small negative counts through as plain bytes too; larger negative ones
    // go through the units below.
    if (bytes < 1000 && bytes > -1000) return format(localize("%d bytes"), static_cast<long long>(bytes));
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1000;
    int unit = 0;
    // Move up a unit when the rounded figure would read 1000 or more.
    for (;;) {
        const int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
        const double scale = std::pow(10.0, decimals);
        const double rounded = std::round(value * scale) / scale;
        // The test uses the rounded figure: 999,999 bytes round to 1000 KB, so the loop goes on
        // and gives "1 MB". The unit check ends the loop at EB, the last entry of the array.
        if (std::abs(rounded) < 1000 || unit == 5) return number(rounded, decimals) + u' ' + QLatin1String(units[unit]);
        // The unrounded value is carried on, so rounding happens once: 1,249,600 bytes give 1.2
        // MB, where dividing the rounded 1250 KB would give 1.3.
        value /= 1000;
        ++unit;
    }
}

QList<InfoRow> fileInfo(const QString& path)
{
    const QFileInfo file(path);
    QList<InfoRow> rows;
    // This row and "Place" stand outside the existence check, so they are listed even for a path
    // that is gone.
    rows << InfoRow{localize("Size"), byteCountText(folderSize(path))};
    if (file.exists()) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
        if (const QString kind = type.isValid() ? kindText(type) : QString(); !kind.isEmpty())
            rows << InfoRow{localize("Kind"), kind};
        addKindRows(rows, path);
        // Not every file system records a creation time; the date is then invalid and the row is
        // left out.
        const QDateTime created = file.birthTime();
        if (created.isValid()) rows << InfoRow{localize("Created"), dateText(created)};
        const QDateTime changed = file.lastModified();
        if (changed.isValid()) rows << InfoRow{localize("Changed"), dateText(changed)};
    }
    // The folder that holds the item is shown, not the item's own path.
    rows << InfoRow{localize("Place"), abbreviatedWithTilde(file.absolutePath())};
    return rows;
}

} // namespace kestrove
