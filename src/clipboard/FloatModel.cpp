/*
 * Holds the shelf's file list and its stack or grid state, and reports changes through one signal
 * without details, so listeners read the model again. Setting the same open state, merging nothing
 * new and pruning nothing stay silent, while setFiles emits even for an equal list.
 */
#include "clipboard/FloatModel.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace kestrove {

QUrl standardisedFileUrl(const QUrl& url)
{
    if (url.isLocalFile()) return QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile()));
    return url.adjusted(QUrl::NormalizePathSegments);
}

void FloatModel::setFiles(const QList<QUrl>& files)
{
    files_ = files;
    Q_EMIT changed();
}

void FloatModel::setOpen(bool open)
{
    if (open_ == open) return;
    open_ = open;
    Q_EMIT changed();
}

void FloatModel::merge(const QList<QUrl>& urls)
{
    QSet<QUrl> present;
    // Only the comparison uses the standardised form, so /a/./b counts as present beside /a/b; the
    // list keeps each URL as it was given.
    for (const QUrl& url : std::as_const(files_)) present.insert(standardisedFileUrl(url));
    QList<QUrl> kept;
    for (const QUrl& url : urls)
        if (!present.contains(standardisedFileUrl(url))) kept << url;
    if (kept.isEmpty()) return;
    files_ += kept;
    Q_EMIT changed();
}

void FloatModel::pruneMissing()
{
    QList<QUrl> kept;
    for (const QUrl& url : std::as_const(files_))
        if (QFileInfo::exists(url.toLocalFile())) kept << url;
    if (kept.size() != files_.size()) setFiles(kept);
}

void FloatModel::remove(const QUrl& url)
{
    QList<QUrl> kept = files_;
    kept.removeAll(url);
    setFiles(kept);
}

QSize FloatModel::panelSizeFor(qsizetype files, bool open)
{
    if (!open) return {190, 206};
    // Rounds up: 4 files give 2 rows and a height of 310, while 7 or more give 3 rows and 434.
    const int rows = int(std::min<qsizetype>((files + 2) / 3, 3));
    return {370, rows * 124 + 62};
}

QSize FloatModel::panelSize() const
{
    return panelSizeFor(files_.size(), open_);
}

} // namespace kestrove
