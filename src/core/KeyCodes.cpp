/*
 * Keeps one constant table of stored key codes and their names, and serves it in two ways: as a
 * whole list, and as a lookup from one code to its name. The table is fixed at compile time, so
 * both functions only read it and need no setup or locking. New entries belong at their place in
 * ascending order, because callers of the list are promised that order.
 */
#include "core/KeyCodes.h"

#include <algorithm>

namespace kestrove {

namespace {

// Stored key code and name. Print, Scroll Lock and Pause sit where Apple keyboards have F13 to
// F15 and take those codes, as they do when a PC keyboard is plugged into such a machine.
constexpr KeyCode table[] = {
    {0x00, "A"},         {0x01, "S"},           {0x02, "D"},         {0x03, "F"},           {0x04, "H"},
    {0x05, "G"},         {0x06, "Z"},           {0x07, "X"},         {0x08, "C"},           {0x09, "V"},
    {0x0A, "<"},         {0x0B, "B"},           {0x0C, "Q"},         {0x0D, "W"},           {0x0E, "E"},
    {0x0F, "R"},         {0x10, "Y"},           {0x11, "T"},         {0x12, "1"},           {0x13, "2"},
    {0x14, "3"},         {0x15, "4"},           {0x16, "6"},         {0x17, "5"},           {0x18, "="},
    {0x19, "9"},         {0x1A, "7"},           {0x1B, "-"},         {0x1C, "8"},           {0x1D, "0"},
    {0x1E, "]"},         {0x1F, "O"},           {0x20, "U"},         {0x21, "["},           {0x22, "I"},
    {0x23, "P"},         {0x24, "Return"},      {0x25, "L"},         {0x26, "J"},           {0x27, "'"},
    {0x28, "K"},         {0x29, ";"},           {0x2A, "\\"},        {0x2B, ","},           {0x2C, "/"},
    {0x2D, "N"},         {0x2E, "M"},           {0x2F, "."},         {0x30, "Tab"},         {0x31, "Space"},
    {0x32, "`"},         {0x33, "Backspace"},   {0x35, "Esc"},       {0x36, "Right Super"}, {0x37, "Super"},
    {0x38, "Shift"},     {0x39, "Caps Lock"},   {0x3A, "Alt"},       {0x3B, "Ctrl"},        {0x3C, "Right Shift"},
    {0x3D, "Right Alt"}, {0x3E, "Right Ctrl"},  {0x40, "F17"},       {0x41, "Num ."},       {0x43, "Num *"},
    {0x45, "Num +"},     {0x47, "Num Lock"},    {0x48, "Volume Up"}, {0x49, "Volume Down"}, {0x4A, "Mute"},
    {0x4B, "Num /"},     {0x4C, "Num Enter"},   {0x4E, "Num -"},     {0x4F, "F18"},         {0x50, "F19"},
    {0x51, "Num ="},     {0x52, "Num 0"},       {0x53, "Num 1"},     {0x54, "Num 2"},       {0x55, "Num 3"},
    {0x56, "Num 4"},     {0x57, "Num 5"},       {0x58, "Num 6"},     {0x59, "Num 7"},       {0x5A, "F20"},
    {0x5B, "Num 8"},     {0x5C, "Num 9"},       {0x60, "F5"},        {0x61, "F6"},          {0x62, "F7"},
    {0x63, "F3"},        {0x64, "F8"},          {0x65, "F9"},        {0x67, "F11"},         {0x69, "Print"},
    {0x6A, "F16"},       {0x6B, "Scroll Lock"}, {0x6D, "F10"},       {0x6E, "Menu"},        {0x6F, "F12"},
    {0x71, "Pause"},     {0x72, "Insert"},      {0x73, "Home"},      {0x74, "Page Up"},     {0x75, "Delete"},
    {0x76, "F4"},        {0x77, "End"},         {0x78, "F2"},        {0x79, "Page Down"},   {0x7A, "F1"},
    {0x7B, "Left"},      {0x7C, "Right"},       {0x7D, "Down"},      {0x7E, "Up"},
};

} // namespace

// The span points straight into the static table, so it stays valid for the life of the program
// and copies nothing.
std::span<const KeyCode> keyCodes()
{
    return table;
}

QString keyName(quint16 code)
{
    // The codes have gaps (0x33 is followed by 0x35), so a code can't serve as an index into the
    // table and is searched for instead. The first match wins: a second entry with the same code
    // would never be found.
    const auto it =
        std::find_if(std::begin(table), std::end(table), [code](const KeyCode& k) { return k.code == code; });
    // 0x24 gives "Return", while 0x34 has no entry and gives an empty text, which HotKey::keyLabel
    // relies on to fall back to "?". The names are plain ASCII; one with other characters would
    // need a different conversion than fromLatin1.
    return it == std::end(table) ? QString() : QString::fromLatin1(it->name);
}

} // namespace kestrove
