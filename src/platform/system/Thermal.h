#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace kestrove::platform {

// One of the kernel's thermal zones (/sys/class/thermal/thermal_zoneN): its temperature and
// its trip points, in degrees Celsius.
struct ThermalZone {
    struct Trip {
        QString type; // "passive", "active", "hot", "critical"
        double celsius = 0;
    };
    QString type; // what the zone measures ("x86_pkg_temp", "acpitz")
    double celsius = 0;
    std::vector<Trip> trips;
};

// Reads every thermal zone under `root`; a zone whose temperature can't be read (a sensor
// that is off) is left out, and so is a trip point that can't be read.
std::vector<ThermalZone> readThermalZones(const QString& root = QStringLiteral("/sys/class/thermal"));

} // namespace kestrove::platform
