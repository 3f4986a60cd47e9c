/*
 * Collects temperatures and trip points from the kernel's thermal zone folders, one small text
 * file per value. Both readers return none for a missing, empty or malformed file, and
 * readThermalZones decides whether that drops a zone, drops a trip point or ends the list.
 */
#include "platform/system/Thermal.h"

#include <QDir>
#include <QFile>

namespace kestrove::platform {

namespace {

std::optional<QString> readLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Trimming removes the newline the kernel puts after a value.
    const QByteArray line = file.readLine(256).trimmed();
    if (line.isEmpty()) return std::nullopt;
    return QString::fromUtf8(line);
}

// The kernel writes millidegrees Celsius.
std::optional<double> readMillidegrees(const QString& path)
{
    const auto text = readLine(path);
    if (!text) return std::nullopt;
    bool ok = false;
    const qlonglong value = text->toLongLong(&ok);
    if (!ok) return std::nullopt;
    // A file holding 45500 gives 45.5.
    return double(value) / 1000.0;
}

} // namespace

std::vector<ThermalZone> readThermalZones(const QString& root)
{
    std::vector<ThermalZone> zones;
    const QDir dir(root);
    // Sorted as text, so thermal_zone10 comes before thermal_zone2.
    const QStringList names =
        dir.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString zoneDir = dir.filePath(name);
        const auto celsius = readMillidegrees(zoneDir + QStringLiteral("/temp"));
        if (!celsius) continue;
        ThermalZone zone;
        zone.celsius = *celsius;
        zone.type = readLine(zoneDir + QStringLiteral("/type")).value_or(QString());
        // Trip points are numbered from 0, and the first missing type file ends the list; a
        // missing temperature skips just that point.
        for (int i = 0;; ++i) {
            const QString prefix = zoneDir + QStringLiteral("/trip_point_%1_").arg(i);
            const auto type = readLine(prefix + QStringLiteral("type"));
            if (!type) break;
            if (const auto trip = readMillidegrees(prefix + QStringLiteral("temp")))
                zone.trips.push_back({*type, *trip});
        }
        zones.push_back(std::move(zone));
    }
    return zones;
}

} // namespace kestrove::platform
