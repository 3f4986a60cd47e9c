/*
 * Asks the glibc loaded at run time, not the build headers.
 */
#include "platform/system/SystemVersion.h"

#include <gnu/libc-version.h>

namespace kestrove::platform {

QString libcVersion()
{
    return QString::fromLatin1(gnu_get_libc_version());
}

} // namespace kestrove::platform
