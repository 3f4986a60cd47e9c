#include "platform/x11/KeyPositions.h"

#include <algorithm>

namespace kestrove::platform {

namespace {

// Stored key code, X key code at the same place, the US keysym. Print, Scroll Lock and Pause
// take the codes of F13 to F15; the X server's own F13 to F15 are rare and unmapped.
constexpr KeyPosition table[] = {
    {0x00, 38, 0x61},        // A
    {0x01, 39, 0x73},        // S
    {0x02, 40, 0x64},        // D
    {0x03, 41, 0x66},        // F
    {0x04, 43, 0x68},        // H
    {0x05, 42, 0x67},        // G
    {0x06, 52, 0x7a},        // Z
    {0x07, 53, 0x78},        // X
    {0x08, 54, 0x63},        // C
    {0x09, 55, 0x76},        // V
    {0x0A, 94, 0x3c},        // <
    {0x0B, 56, 0x62},        // B
    {0x0C, 24, 0x71},        // Q
    {0x0D, 25, 0x77},        // W
    {0x0E, 26, 0x65},        // E
    {0x0F, 27, 0x72},        // R
    {0x10, 29, 0x79},        // Y
    {0x11, 28, 0x74},        // T
    {0x12, 10, 0x31},        // 1
    {0x13, 11, 0x32},        // 2
    {0x14, 12, 0x33},        // 3
    {0x15, 13, 0x34},        // 4
    {0x16, 15, 0x36},        // 6
    {0x17, 14, 0x35},        // 5
    {0x18, 21, 0x3d},        // =
    {0x19, 18, 0x39},        // 9
    {0x1A, 16, 0x37},        // 7
    {0x1B, 20, 0x2d},        // -
    {0x1C, 17, 0x38},        // 8
    {0x1D, 19, 0x30},        // 0
    {0x1E, 35, 0x5d},        // ]
    {0x1F, 32, 0x6f},        // O
    {0x20, 30, 0x75},        // U
    {0x21, 34, 0x5b},        // [
    {0x22, 31, 0x69},        // I
    {0x23, 33, 0x70},        // P
    {0x24, 36, 0xff0d},      // Return
    {0x25, 46, 0x6c},        // L
    {0x26, 44, 0x6a},        // J
    {0x27, 48, 0x27},        // '
    {0x28, 45, 0x6b},        // K
    {0x29, 47, 0x3b},        // ;
    {0x2A, 51, 0x5c},        // backslash
    {0x2B, 59, 0x2c},        // ,
    {0x2C, 61, 0x2f},        // /
    {0x2D, 57, 0x6e},        // N
    {0x2E, 58, 0x6d},        // M
    {0x2F, 60, 0x2e},        // .
    {0x30, 23, 0xff09},      // Tab
    {0x31, 65, 0x20},        // Space
    {0x32, 49, 0x60},        // `
    {0x33, 22, 0xff08},      // Backspace
    {0x35, 9, 0xff1b},       // Esc
    {0x36, 134, 0xffec},     // Right Super
    {0x37, 133, 0xffeb},     // Super
    {0x38, 50, 0xffe1},      // Shift
    {0x39, 66, 0xffe5},      // Caps Lock
    {0x3A, 64, 0xffe9},      // Alt
    {0x3B, 37, 0xffe3},      // Ctrl
    {0x3C, 62, 0xffe2},      // Right Shift
    {0x3D, 108, 0xffea},     // Right Alt
    {0x3E, 105, 0xffe4},     // Right Ctrl
    {0x40, 195, 0},          // F17
    {0x41, 91, 0xffae},      // Num .
    {0x43, 63, 0xffaa},      // Num *
    {0x45, 86, 0xffab},      // Num +
    {0x47, 77, 0xff7f},      // Num Lock
    {0x48, 123, 0x1008ff13}, // Volume Up
    {0x49, 122, 0x1008ff11}, // Volume Down
    {0x4A, 121, 0x1008ff12}, // Mute
    {0x4B, 106, 0xffaf},     // Num /
    {0x4C, 104, 0xff8d},     // Num Enter
    {0x4E, 82, 0xffad},      // Num -
    {0x4F, 196, 0},          // F18
    {0x50, 197, 0},          // F19
    {0x51, 125, 0xffbd},     // Num =
    {0x52, 90, 0xffb0},      // Num 0
    {0x53, 87, 0xffb1},      // Num 1
    {0x54, 88, 0xffb2},      // Num 2
    {0x55, 89, 0xffb3},      // Num 3
    {0x56, 83, 0xffb4},      // Num 4
    {0x57, 84, 0xffb5},      // Num 5
    {0x58, 85, 0xffb6},      // Num 6
    {0x59, 79, 0xffb7},      // Num 7
    {0x5A, 198, 0},          // F20
    {0x5B, 80, 0xffb8},      // Num 8
    {0x5C, 81, 0xffb9},      // Num 9
    {0x60, 71, 0xffc2},      // F5
    {0x61, 72, 0xffc3},      // F6
    {0x62, 73, 0xffc4},      // F7
    {0x63, 69, 0xffc0},      // F3
    {0x64, 74, 0xffc5},      // F8
    {0x65, 75, 0xffc6},      // F9
    {0x67, 95, 0xffc8},      // F11
    {0x69, 107, 0xff61},     // Print
    {0x6A, 194, 0},          // F16
    {0x6B, 78, 0xff14},      // Scroll Lock
    {0x6D, 76, 0xffc7},      // F10
    {0x6E, 135, 0xff67},     // Menu
    {0x6F, 96, 0xffc9},      // F12
    {0x71, 127, 0xff13},     // Pause
    {0x72, 118, 0xff63},     // Insert
    {0x73, 110, 0xff50},     // Home
    {0x74, 112, 0xff55},     // Page Up
    {0x75, 119, 0xffff},     // Delete
    {0x76, 70, 0xffc1},      // F4
    {0x77, 115, 0xff57},     // End
    {0x78, 68, 0xffbf},      // F2
    {0x79, 117, 0xff56},     // Page Down
    {0x7A, 67, 0xffbe},      // F1
    {0x7B, 113, 0xff51},     // Left
    {0x7C, 114, 0xff53},     // Right
    {0x7D, 116, 0xff54},     // Down
    {0x7E, 111, 0xff52},     // Up
};

} // namespace

std::span<const KeyPosition> keyPositions()
{
    return table;
}

std::optional<quint8> x11KeyCode(quint16 code)
{
    const auto it =
        std::find_if(std::begin(table), std::end(table), [code](const KeyPosition& k) { return k.code == code; });
    if (it == std::end(table)) return std::nullopt;
    return it->x11;
}

std::optional<quint16> keyCodeOfX11(quint8 x11)
{
    const auto it =
        std::find_if(std::begin(table), std::end(table), [x11](const KeyPosition& k) { return k.x11 == x11; });
    if (it == std::end(table)) return std::nullopt;
    return it->code;
}

} // namespace kestrove::platform
