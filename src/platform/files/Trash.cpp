#include "platform/files/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrove::platform {

std::optional<TrashedItem> moveToTrash(const QString& path, QString* error)
{
    const QString original = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QFile file(original);
    if (!file.moveToTrash()) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    // After the move the QFile names the item at its place in the trash.
    return TrashedItem{original, file.fileName()};
}

QString trashInfoPath(const QString& inTrash)
{
    const QFileInfo item(inTrash);
    // <trash>/files/<name>  ->  <trash>/info/<name>.trashinfo
    return QDir::cleanPath(item.absolutePath() + QStringLiteral("/../info/") + item.fileName()
                           + QStringLiteral(".trashinfo"));
}

MoveOutcome putBack(const TrashedItem& item, QString* error)
{
    QDir().mkpath(QFileInfo(item.original).absolutePath());
    const MoveOutcome outcome = moveNoReplace(item.inTrash, item.original, error);
    if (outcome == MoveOutcome::moved) QFile::remove(trashInfoPath(item.inTrash));
    return outcome;
}

} // namespace kestrove::platform
