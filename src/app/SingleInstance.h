#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace kestrove {

// One Kestrove per user. The first start listens on a local socket in the user's runtime
// folder (private to the user); a later start finds it, tells the running app it was started
// again, and ends.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // `folder` holds the socket and its lock; the user's runtime folder unless a test gives one.
    explicit SingleInstance(QString folder = defaultFolder(), QObject* parent = nullptr);

    // Becomes the one instance, or, when another runs, tells it and answers false.
    bool claim();

    QString socketPath() const;
    static QString defaultFolder();

Q_SIGNALS:
    // In the running instance, each time another start found it.
    void startedAgain();

private:
    void accept();

    QString folder_;
    QLocalServer server_;
};

} // namespace kestrove
