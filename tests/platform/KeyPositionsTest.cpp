#include "platform/x11/KeyPositions.h"

#include "core/KeyCodes.h"
#include "support/TestServers.h"

#include <QSet>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

using namespace kestrove;
using namespace kestrove::platform;

TEST(KeyPositions, EveryStoredKeyMapsBothWaysToOneXKey)
{
    QSet<quint16> codes;
    QSet<quint8> xCodes;
    for (const KeyPosition& k : keyPositions()) {
        EXPECT_FALSE(codes.contains(k.code)) << k.code;
        EXPECT_FALSE(xCodes.contains(k.x11)) << k.code;
        codes.insert(k.code);
        xCodes.insert(k.x11);
        EXPECT_EQ(x11KeyCode(k.code), k.x11) << k.code;
        EXPECT_EQ(keyCodeOfX11(k.x11), k.code) << k.code;
        EXPECT_GE(k.x11, 8) << k.code; // X key codes start at 8
    }
    // The same keys as the stored table names, no more, no fewer.
    QSet<quint16> named;
    for (const KeyCode& k : keyCodes()) named.insert(k.code);
    EXPECT_EQ(codes, named);
    EXPECT_EQ(x11KeyCode(0xFFF), std::nullopt);
    EXPECT_EQ(keyCodeOfX11(255), std::nullopt);
}

// The key table is written by hand; an X server with its usual US key map says what each X key
// code really types, so a key placed at the wrong position shows here.
TEST(KeyPositions, MatchWhatAnXServerTypesAtEachPosition)
{
    const kestrove::testing::XServer server;
    REQUIRE_RUNNING(server);
    xcb_connection_t* x = server.connection();
    const xcb_setup_t* setup = xcb_get_setup(x);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        x, xcb_get_keyboard_mapping(x, setup->min_keycode, static_cast<quint8>(count)), nullptr);
    ASSERT_NE(reply, nullptr);
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perKey = reply->keysyms_per_keycode;

    for (const KeyPosition& k : keyPositions()) {
        if (k.keysym == 0) continue; // known only by position
        const int row = k.x11 - first;
        const QString name = keyName(k.code);
        ASSERT_TRUE(row >= 0 && row < count) << name.toStdString();
        bool found = false;
        for (int i = 0; i < perKey; ++i) found = found || syms[row * perKey + i] == k.keysym;
        EXPECT_TRUE(found) << name.toStdString() << " at X key " << int(k.x11) << " types 0x" << std::hex
                           << syms[row * perKey];
    }
    std::free(reply);
}
