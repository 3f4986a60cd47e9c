#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace kestrove::testing {

// Sets the process's umask for one test and puts the old one back, so that a result's
// permissions can be told from the private 0600/0700 whatever umask the test was started with.
class UmaskForTest {
public:
    explicit UmaskForTest(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskForTest() { ::umask(previous_); }
    UmaskForTest(const UmaskForTest&) = delete;
    UmaskForTest& operator=(const UmaskForTest&) = delete;

private:
    mode_t previous_;
};

// The permission bits of a file or folder, -1 when it can't be examined.
inline int permissionsOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

} // namespace kestrove::testing
