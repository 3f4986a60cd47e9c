// Zips one folder the way the Zip tool does, for comparing with other archivers:
//   bench_zip FOLDER ARCHIVE.zip
#include "platform/files/Archive.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER ARCHIVE.zip\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // On a pool thread, as the Zip tool runs it: the allocator behaves otherwise there.
    const auto outcome = QtConcurrent::run([&] {
                             return kestrove::platform::writeZip(QString::fromLocal8Bit(argv[2]),
                                                                 {{folder, QFileInfo(folder).fileName()}});
                         }).result();
    if (outcome.failure != kestrove::platform::ArchiveFailure::none) {
        std::fprintf(stderr, "%s %s\n", qPrintable(outcome.path), qPrintable(outcome.error));
        return 1;
    }
    return 0;
}
