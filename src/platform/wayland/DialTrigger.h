#pragma once

#include <QPoint>

#include <optional>

namespace kestrove::platform {

// What a compositor-side trigger asks for: which dial, and where the pointer is when the
// compositor knows it.
struct DialTrigger {
    enum class Dial { files, tools };
    Dial dial = Dial::files;
    std::optional<QPoint> pointer;
};

} // namespace kestrove::platform
