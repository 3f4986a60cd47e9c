/*
 * Pulls the top-level desktop entry out of an app image without starting it. The ELF header gives
 * the offset of the embedded file system; unsquashfs then runs twice at that offset, first to list
 * paths and then to print the chosen file. Each step needs the one before, and a failure at any of
 * them ends in none, not in a partial result.
 */
#include "platform/files/AppImage.h"

#include "platform/system/Process.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>
#include <elf.h>

namespace kestrove::platform {

namespace {

// Where the file system starts: right after the ELF runtime's section header table.
std::optional<qint64> runtimeEnd(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray head = file.read(sizeof(Elf64_Ehdr));
    // The class byte read next lies within the first EI_NIDENT bytes, so a shorter file is turned
    // away here.
    if (head.size() < EI_NIDENT || std::memcmp(head.constData(), ELFMAG, SELFMAG) != 0) return std::nullopt;
    if (head[EI_CLASS] == ELFCLASS64 && head.size() >= qsizetype(sizeof(Elf64_Ehdr))) {
        Elf64_Ehdr header;
        // Copied out because the byte array's buffer promises no alignment for the struct.
        std::memcpy(&header, head.constData(), sizeof header);
        // With the table at 1000 and 30 headers of 64 bytes, the file system starts at 1000 + 1920
        // = 2920.
        return qint64(header.e_shoff) + qint64(header.e_shentsize) * header.e_shnum;
    }
    // The 32-bit header is shorter than the 64-bit one asked for above, so its own size is what
    // counts.
    if (head[EI_CLASS] == ELFCLASS32 && head.size() >= qsizetype(sizeof(Elf32_Ehdr))) {
        Elf32_Ehdr header;
        std::memcpy(&header, head.constData(), sizeof header);
        return qint64(header.e_shoff) + qint64(header.e_shentsize) * header.e_shnum;
    }
    return std::nullopt;
}

} // namespace

std::optional<EmbeddedEntry> appImageDesktopEntry(const QString& path)
{
    const QString unsquashfs = QStandardPaths::findExecutable(QStringLiteral("unsquashfs"));
    const std::optional<qint64> offset = runtimeEnd(path);
    // The header's numbers come from the file and may be nonsense, so the offset has to fall
    // inside it before the tool is run.
    if (unsquashfs.isEmpty() || !offset || *offset <= 0 || *offset >= QFileInfo(path).size()) return std::nullopt;
    const QString at = QString::number(*offset);
    // An absolute path can't be taken for one of the tool's options.
    const QString image = QFileInfo(path).absoluteFilePath();

    // The top level only: "-l" lists every path under "squashfs-root".
    const ProcessOutcome listed =
        runProcess(unsquashfs, {QStringLiteral("-o"), at, QStringLiteral("-lc"), image}, 10000);
    if (!listed.started || listed.timedOut || listed.exitStatus != 0) return std::nullopt;
    QString entry;
    for (const QByteArray& raw : listed.output.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        static const QString root = QStringLiteral("squashfs-root/");
        if (!line.startsWith(root)) continue;
        const QString name = line.mid(root.size());
        // "squashfs-root/app.desktop" is taken; "squashfs-root/usr/share/applications/app.desktop"
        // still has a slash after the root and is passed over. The first match in the listing
        // wins.
        if (!name.contains(u'/') && name.endsWith(QStringLiteral(".desktop"))) {
            entry = name;
            break;
        }
    }
    if (entry.isEmpty()) return std::nullopt;
    const ProcessOutcome text =
        runProcess(unsquashfs, {QStringLiteral("-o"), at, QStringLiteral("-cat"), image, entry}, 10000);
    if (!text.started || text.timedOut || text.exitStatus != 0) return std::nullopt;
    return EmbeddedEntry{entry, text.output};
}

} // namespace kestrove::platform
