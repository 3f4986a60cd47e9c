#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace kestrove {

// Where the settings outlive the app: a few named JSON values ("prefs", "AppleLanguages"). The
// app hands in its defaults file; tests keep them in memory. Main thread only.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored value, or an undefined QJsonValue when there is none.
    virtual QJsonValue value(const QString& key) const = 0;
    // Stores the value; an undefined value removes the key.
    virtual void setValue(const QString& key, const QJsonValue& value) = 0;
    void remove(const QString& key) { setValue(key, QJsonValue(QJsonValue::Undefined)); }
    bool contains(const QString& key) const { return !value(key).isUndefined(); }
};

// Values kept in memory only, for tests and for a run that was given no store.
class MemorySettingsStore final : public SettingsStore {
public:
    QJsonValue value(const QString& key) const override { return values_.value(key); }
    void setValue(const QString& key, const QJsonValue& value) override
    {
        ++writes_;
        if (value.isUndefined())
            values_.remove(key);
        else
            values_.insert(key, value);
    }
    // How many times a value was set or removed, so that a test can see that nothing was written.
    int writes() const { return writes_; }

private:
    QJsonObject values_;
    int writes_ = 0;
};

} // namespace kestrove
