#include "platform/dbus/Appearance.h"

#include <QDBusConnection>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

#include <gio/gio.h>

namespace kestrove::platform {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");

// Older portals wrap the value of Read in a second variant; unwrap as many as there are.
QVariant unwrap(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<bool> darkFromValue(const QVariant& wrapped)
{
    const QVariant value = unwrap(wrapped);
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok) return std::nullopt;
    return scheme == 1; // 0 no preference, 1 prefer dark, 2 prefer light
}

// GNOME's own setting, for desktops without the portal. Read in process through GSettings, and
// only when the schema is installed (asking for a missing schema would end the process).
bool gnomePrefersDark()
{
    static GSettings* settings = [] () -> GSettings* {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source) return nullptr;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
        if (!schema) return nullptr;
        const bool has = g_settings_schema_has_key(schema, "color-scheme");
        g_settings_schema_unref(schema);
        return has ? g_settings_new("org.gnome.desktop.interface") : nullptr;
    }();
    if (!settings) return false;
    gchar* value = g_settings_get_string(settings, "color-scheme");
    const bool dark = value && g_strcmp0(value, "prefer-dark") == 0;
    g_free(value);
    return dark;
}

// Keeps the portal's last answer and follows its change signal.
class PortalWatcher final : public QObject {
    Q_OBJECT
public:
    PortalWatcher()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return;
        bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QString,QString,QDBusVariant)));
        dark = portalPrefersDark(bus);
    }

    std::optional<bool> dark;

public Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
    {
        if (group != appearance || key != colorScheme) return;
        if (const auto d = darkFromValue(value.variant())) dark = d;
    }
};

} // namespace

std::optional<bool> portalPrefersDark(const QDBusConnection& bus, int timeoutMs)
{
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
    call << appearance << colorScheme;
    const QDBusMessage reply = QDBusConnection(bus).call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return darkFromValue(reply.arguments().constFirst());
}

bool systemIsDark()
{
    if (!QCoreApplication::instance()) return false;
    static PortalWatcher* watcher = new PortalWatcher; // kept for the run
    if (watcher->dark) return *watcher->dark;
    return gnomePrefersDark();
}

} // namespace kestrove::platform

#include "Appearance.moc"
