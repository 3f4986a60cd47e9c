#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

namespace kestrove::platform {

// The whole X screen (every monitor, as the root window holds them) as it looks now, in device
// pixels, read with GetImage on a connection of its own to `display` (empty: $DISPLAY). None
// when there is no X display or the screen's pixel format is not one of true colour at 24 or
// 32 bits. Under a compositor the root holds what the compositor drew last.
std::optional<QImage> grabScreen(const QString& display = {});

// The part `area` of the screen (device pixels; what lies off the screen is black), as above.
std::optional<QImage> grabScreenArea(const QRect& area, const QString& display = {});

} // namespace kestrove::platform
