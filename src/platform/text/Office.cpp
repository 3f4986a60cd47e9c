/*
 * Converts one document by running LibreOffice as a child process in a throwaway folder.
 * convertWithOffice finds the program, fills the folder with a fresh profile, an output folder and
 * a copy of the input, waits for the conversion and moves its single result to the target. Each
 * failure leaves as an exception, and a guard object deletes the folder on every way out. Calls
 * share no state here, since each one's folder has a new UUID in its name.
 */
#include "platform/text/Office.h"

#include "platform/PlatformError.h"
#include "platform/system/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <sys/stat.h>

namespace kestrove::platform {

namespace {

// Settings of the fresh profile, read by LibreOffice on its first start: no macro runs, no
// picture or other content is fetched from outside the document, and nothing checks for updates.
constexpr const char* profileSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Jobs/Jobs/org.openoffice.Office.Jobs:Job['UpdateCheck']/Arguments"><prop oor:name="AutoCheckEnabled" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

QString officeProgram()
{
    // The first name found on the search path wins; an empty result tells the caller that neither
    // is there.
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) return found;
    }
    return {};
}

bool makePrivateFolder(const QString& path)
{
    // Plain mkdir fails when something already stands at the path, so an existing folder is never
    // adopted, and the mode shuts other users out from the start. The parent folder must exist.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0;
}

// Deletes the folder when the scope ends, by return or by exception. Make one only after
// makePrivateFolder has succeeded, or it would delete a folder this call didn't create. The empty
// check matters because QDir takes an empty path for the current directory.
struct FolderRemover {
    QString path;
    ~FolderRemover()
    {
        if (!path.isEmpty()) QDir(path).removeRecursively();
    }
};

} // namespace

void convertWithOffice(const QString& input, OfficeOutput output, const QString& target, const QString& workParent,
                       int timeLimitMs)
{
    const QString program = officeProgram();
    if (program.isEmpty()) throw PlatformError(QStringLiteral("LibreOffice is not installed"));

    const QString work = QDir(workParent)
                             .filePath(QStringLiteral("kestrove-office-") +
                                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (!makePrivateFolder(work)) throw PlatformError(QStringLiteral("The work folder couldn't be made"));
    FolderRemover remover{work};
    const QString profile = QDir(work).filePath(QStringLiteral("profile"));
    const QString outFolder = QDir(work).filePath(QStringLiteral("out"));
    QDir().mkpath(profile + QStringLiteral("/user"));
    QDir().mkpath(outFolder);
    {
        // The inner scope closes the file, and so flushes it, before LibreOffice starts and reads
        // it.
        QFile settings(profile + QStringLiteral("/user/registrymodifications.xcu"));
        if (!settings.open(QIODevice::WriteOnly) || settings.write(profileSettings) < 0)
            throw PlatformError(QStringLiteral("The work folder couldn't be made"));
    }

    // LibreOffice names its output after the input; a copy under a plain name keeps odd file
    // names (and names that look like options or URLs) away from its command line.
    const QString suffix = QFileInfo(input).suffix().toLower();
    // "Report.DOCX" becomes "document.docx", and a name without a suffix becomes "document".
    const QString source =
        QDir(work).filePath(suffix.isEmpty() ? QStringLiteral("document") : QStringLiteral("document.") + suffix);
    if (!QFile::copy(input, source)) throw PlatformError(QStringLiteral("The document couldn't be read"));

    // The part of the filter before the first colon is the extension LibreOffice gives its output,
    // so writtenName must change along with it. A docx input converted to docx doesn't collide
    // with its own source, because the result goes to the out folder.
    QString filter;
    QString writtenName;
    switch (output) {
    case OfficeOutput::html:
        filter = QStringLiteral("html:HTML (StarWriter):EmbedImages");
        writtenName = QStringLiteral("document.html");
        break;
    case OfficeOutput::docx:
        filter = QStringLiteral("docx:MS Word 2007 XML");
        writtenName = QStringLiteral("document.docx");
        break;
    case OfficeOutput::pdf:
        filter = QStringLiteral("pdf:writer_pdf_Export");
        writtenName = QStringLiteral("document.pdf");
        break;
    }
    const QStringList arguments{
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
        QStringLiteral("--headless"),
        QStringLiteral("--invisible"),
        QStringLiteral("--nologo"),
        QStringLiteral("--norestore"),
        QStringLiteral("--nodefault"),
        QStringLiteral("--nolockcheck"),
        QStringLiteral("--convert-to"),
        filter,
        QStringLiteral("--outdir"),
        outFolder,
        source,
    };
    // The time limit is tested before the exit status, so a stopped run surfaces as OfficeTimedOut
    // and not as a failed conversion.
    const ProcessOutcome outcome = runProcess(program, arguments, timeLimitMs);
    if (!outcome.started) throw PlatformError(QStringLiteral("LibreOffice couldn't be started: ") + outcome.error);
    if (outcome.timedOut) throw OfficeTimedOut(QStringLiteral("LibreOffice took too long"));

    const QString written = QDir(outFolder).filePath(writtenName);
    // A zero exit status alone doesn't prove that a file was written. The size is 0 for a missing
    // file too, so one test covers both missing and empty output.
    if (outcome.exitStatus != 0 || QFileInfo(written).size() <= 0)
        throw PlatformError(QStringLiteral("LibreOffice couldn't convert the document"));
    // QFile::rename doesn't overwrite, so an old target has to go first. It is deleted only once a
    // result exists, which leaves it untouched when the conversion fails.
    QFile::remove(target);
    if (!QFile::rename(written, target) && !QFile::copy(written, target))
        throw PlatformError(QStringLiteral("The converted document couldn't be saved"));
}

} // namespace kestrove::platform
