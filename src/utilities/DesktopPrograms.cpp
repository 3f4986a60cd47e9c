/*
 * Offers two fixed preference lists of helper programs, finds the first one installed and launches
 * it detached. A caller passes a list to firstInstalled and its result to startDesktopProgram,
 * which searches PATH again, so a program removed in between gives false.
 */
#include "utilities/DesktopPrograms.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace kestrove {

const std::vector<DesktopProgram>& emojiPickers()
{
    static const std::vector<DesktopProgram> pickers{
        {QStringLiteral("gnome-characters"), {}},
        {QStringLiteral("plasma-emojier"), {}},
        {QStringLiteral("ibus"), {QStringLiteral("emoji")}},
    };
    return pickers;
}

const std::vector<DesktopProgram>& nearbySenders()
{
    // KDE Connect's handler shares one address at a time and asks for the device.
    static const std::vector<DesktopProgram> senders{
        {QStringLiteral("kdeconnect-handler"), {}, true},
        {QStringLiteral("bluetooth-sendto"), {}},
    };
    return senders;
}

std::optional<DesktopProgram> firstInstalled(const std::vector<DesktopProgram>& programs)
{
    for (const DesktopProgram& program : programs)
        if (!QStandardPaths::findExecutable(program.program).isEmpty()) return program;
    return std::nullopt;
}

bool startDesktopProgram(const DesktopProgram& program, const QStringList& files)
{
    const QString path = QStandardPaths::findExecutable(program.program);
    if (path.isEmpty()) return false;
    QStringList paths;
    for (const QString& file : files) paths << QFileInfo(file).absoluteFilePath();
    const auto start = [&](const QStringList& arguments) {
        QProcess process;
        process.setProgram(path);
        process.setArguments(arguments);
        // With the null device as input, the detached program reads end of file instead of sharing
        // this app's standard input.
        process.setStandardInputFile(QProcess::nullDevice());
        return process.startDetached();
    };
    // With no files, a filePerRun program also takes this branch and starts once with its fixed
    // arguments.
    if (!program.filePerRun || paths.isEmpty()) return start(program.arguments + paths);
    bool all = true;
    for (const QString& file : paths)
        all = start(program.arguments + QStringList{QUrl::fromLocalFile(file).toString()}) && all;
    return all;
}

} // namespace kestrove
