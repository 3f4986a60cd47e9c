/*
 * Asks GNOME's settings and then KDE's config file whether animations are switched off; either one
 * is enough. A desktop that isn't installed or has no such setting counts as having animations on.
 */
#include "platform/desktop/Motion.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <gio/gio.h>

namespace kestrove::platform {

namespace {

// In process through GSettings, and only when the schema is installed (asking for a missing
// schema would end the process).
bool gnomeAnimationsOff()
{
    // The settings object, or null, is kept for the process's lifetime, while the value itself is
    // read at each call.
    static GSettings* settings = []() -> GSettings* {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source) return nullptr;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
        if (!schema) return nullptr;
        // GSettings also aborts on a key its schema lacks, so the key is checked as well.
        const bool has = g_settings_schema_has_key(schema, "enable-animations");
        g_settings_schema_unref(schema);
        return has ? g_settings_new("org.gnome.desktop.interface") : nullptr;
    }();
    return settings && !g_settings_get_boolean(settings, "enable-animations");
}

bool kdeAnimationsOff()
{
    const QString file = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
    if (file.isEmpty()) return false;
    const QSettings globals(file, QSettings::IniFormat);
    bool ok = false;
    const double factor = globals.value(QStringLiteral("KDE/AnimationDurationFactor")).toDouble(&ok);
    // A missing or unreadable value also converts to 0, so ok tells it from a real 0. A factor of
    // 0.5 still animates.
    return ok && factor == 0;
}

} // namespace

bool desktopReducesMotion()
{
    return gnomeAnimationsOff() || kdeAnimationsOff();
}

} // namespace kestrove::platform
