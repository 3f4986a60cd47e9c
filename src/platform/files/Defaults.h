#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace kestrove::platform {

// The user defaults: a few named values that outlive the app ("prefs", "welcomed",
// "clipboardOn", "AppleLanguages"). Main thread only.
class Defaults {
public:
    virtual ~Defaults() = default;
    // The stored value, or an undefined QJsonValue when there is none.
    virtual QJsonValue value(const QString& key) const = 0;
    // Stores the value; an undefined value removes the key.
    virtual void setValue(const QString& key, const QJsonValue& value) = 0;
    void remove(const QString& key) { setValue(key, QJsonValue(QJsonValue::Undefined)); }
    bool contains(const QString& key) const { return !value(key).isUndefined(); }
};

// Values kept in memory only, for tests and for a run whose defaults file can't be used.
class MemoryDefaults final : public Defaults {
public:
    QJsonValue value(const QString& key) const override;
    void setValue(const QString& key, const QJsonValue& value) override;
    // How many times a value was set or removed, so that a test can see that nothing was written.
    int writes() const { return writes_; }

private:
    QJsonObject values_;
    int writes_ = 0;
};

// One JSON object in a file, read once when made and written whole after every change:
// atomically (a new file renamed over the old one), 0600 before any data is in it, in a
// folder made 0700. A missing or damaged file reads as no values; the damaged file stays as it
// is until the first change replaces it. Only a regular file (a link to one is followed) of at
// most kMaxDefaultsBytes is read: anything else (a pipe, a device) counts as damaged, and the
// launch never waits on it. A failed write keeps the value in memory.
inline constexpr qint64 kMaxDefaultsBytes = 16 * 1024 * 1024;
class FileDefaults final : public Defaults {
public:
    explicit FileDefaults(QString path);
    QJsonValue value(const QString& key) const override;
    void setValue(const QString& key, const QJsonValue& value) override;
    const QString& path() const { return path_; }

private:
    bool write() const;

    QString path_;
    QJsonObject values_;
};

// The app's own defaults: $XDG_CONFIG_HOME/kestrove/defaults.json, one instance for the run,
// made on first use. Every service that keeps defaults (settings, clipboard history, the first
// run) shares it, so that none of them overwrites what another wrote.
Defaults& standardDefaults();

} // namespace kestrove::platform
