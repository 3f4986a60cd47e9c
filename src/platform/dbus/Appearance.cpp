#include "platform/dbus/Appearance.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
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
    while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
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

// Tells those that follow the desktop when systemIsDark's answer changes.
class DarknessNews final : public QObject {
    Q_OBJECT
public:
    bool last = false; // systemIsDark's last answer

Q_SIGNALS:
    void changed(bool dark);
};

DarknessNews& darknessNews()
{
    static DarknessNews* news = new DarknessNews; // kept for the run
    return *news;
}

// Asks systemIsDark again after one of the desktop's settings changed, and tells if it answers
// otherwise now.
void darknessMayHaveChanged()
{
    const bool before = darknessNews().last;
    if (systemIsDark() != before) Q_EMIT darknessNews().changed(darknessNews().last);
}

// GNOME's own setting, for desktops without the portal. Read in process through GSettings, and
// only when the schema is installed (asking for a missing schema would end the process).
bool gnomePrefersDark()
{
    static GSettings* settings = []() -> GSettings* {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source) return nullptr;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
        if (!schema) return nullptr;
        const bool has = g_settings_schema_has_key(schema, "color-scheme");
        g_settings_schema_unref(schema);
        if (!has) return nullptr;
        GSettings* made = g_settings_new("org.gnome.desktop.interface");
        g_signal_connect(made, "changed::color-scheme",
                         G_CALLBACK(+[](GSettings*, gchar*, gpointer) { darknessMayHaveChanged(); }), nullptr);
        return made;
    }();
    if (!settings) return false;
    gchar* value = g_settings_get_string(settings, "color-scheme");
    const bool dark = value && g_strcmp0(value, "prefer-dark") == 0;
    g_free(value);
    return dark;
}

// Hands the portal's change signal on to a function.
class PortalListener final : public QObject {
    Q_OBJECT
public:
    PortalListener(std::function<void(bool)> changed, QObject* parent) : QObject(parent), changed_(std::move(changed))
    {}

public Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
    {
        if (group != appearance || key != colorScheme) return;
        if (const auto d = darkFromValue(value.variant())) changed_(*d);
    }

private:
    std::function<void(bool)> changed_;
};

// Keeps the portal's last answer and follows its change signal.
class PortalWatcher final : public QObject {
    Q_OBJECT
public:
    PortalWatcher()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return;
        followPortalDarkness(bus, this, [this](bool d) {
            dark = d;
            darknessMayHaveChanged();
        });
        dark = portalPrefersDark(bus);
    }

    std::optional<bool> dark;
};

} // namespace

std::optional<bool> portalPrefersDark(const QDBusConnection& bus, int timeoutMs)
{
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
    call << appearance << colorScheme;
    const QDBusMessage reply = QDBusConnection(bus).call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return darkFromValue(reply.arguments().constFirst());
}

bool systemIsDark()
{
    if (!QCoreApplication::instance()) return false;
    static PortalWatcher* watcher = new PortalWatcher; // kept for the run
    darknessNews().last = watcher->dark ? *watcher->dark : gnomePrefersDark();
    return darknessNews().last;
}

void onDarknessChanged(QObject* context, std::function<void(bool dark)> changed)
{
    QObject::connect(&darknessNews(), &DarknessNews::changed, context, std::move(changed));
}

void followPortalDarkness(const QDBusConnection& bus, QObject* context, std::function<void(bool dark)> changed)
{
    // The bus matches the slot by its parameters' type names: without the variant's type known,
    // as before the process's first call that gets one back, the connection fails.
    qRegisterMetaType<QDBusVariant>();
    auto* listener = new PortalListener(std::move(changed), context);
    QDBusConnection(bus).connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), listener,
                                 SLOT(settingChanged(QString, QString, QDBusVariant)));
}

} // namespace kestrove::platform

#include "Appearance.moc"
