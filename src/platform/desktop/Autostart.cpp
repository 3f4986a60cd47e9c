/*
 * Turns start at login on or off by writing or deleting one desktop entry, and reports whether it
 * is on by reading that file back, so the file is the sole state. The writer, the check and the
 * removal recognise the entry by its text, and a change to one has to be matched in the others.
 */
#include "platform/desktop/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSaveFile>

namespace kestrove::platform {

namespace {

QByteArray entryFor(const QString& program)
{
    // isAutostartOn looks for the Exec line between two newlines, and setAutostart(false) for the
    // last key, so neither can be renamed or moved to the very start alone.
    return "[Desktop Entry]\nType=Application\nName=Kestrove\nExec=" + execValue(program).toUtf8() +
           "\nX-GNOME-Autostart-enabled=true\nX-Kestrove-Autostart=true\n";
}

} // namespace

QString autostartEntryPath()
{
    QString config = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_CONFIG_HOME"));
    // An unset or relative XDG_CONFIG_HOME falls back to ~/.config.
    if (!config.startsWith(u'/')) config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/kestrove.desktop");
}

QString execValue(const QString& program)
{
    bool plain = !program.isEmpty();
    for (QChar c : program)
        if (!(c.isLetterOrNumber() || QStringLiteral("/._-+").contains(c))) plain = false;
    if (plain) return program;
    // Inside double quotes the characters desktop entries reserve take a backslash; the backslashes
    // themselves are doubled once more because Exec is a string value.
    QString quoted;
    for (QChar c : program) {
        // "/opt/a$b" comes out as "/opt/a\\$b", with two backslashes, inside the quotes.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += QStringLiteral("\\\\");
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

bool isAutostartOn(const QString& program)
{
    QFile entry(autostartEntryPath());
    if (!QFileInfo(entry.fileName()).isFile() || !entry.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = entry.read(64 * 1024);
    return text.contains("\nExec=" + execValue(program).toUtf8() + "\n");
}

bool setAutostart(bool on, const QString& program, QString* error)
{
    const QString path = autostartEntryPath();
    if (!on) {
        QFile entry(path);
        if (!entry.exists()) return true;
        // Without our marker key the entry belongs to someone else, and leaving it counts as
        // success.
        if (!entry.open(QIODevice::ReadOnly) || !entry.read(64 * 1024).contains("X-Kestrove-Autostart=true"))
            return true;
        entry.close();
        if (entry.remove()) return true;
        if (error) *error = entry.errorString();
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error) *error = QStringLiteral("The autostart folder can't be made");
        return false;
    }
    // QSaveFile replaces the entry at commit, so a failed write leaves the earlier one whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entryFor(program)) < 0 || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace kestrove::platform
