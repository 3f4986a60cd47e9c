// Turning the displays off on an X server without the power-management extension (Xvfb never
// has it): the answer is that it can't, and the connection it asked on stays usable (a request
// of a missing extension would have closed it).

#include "platform/x11/DisplayPower.h"
#include "platform/x11/X11InputLink.h"

#include "support/TestServers.h"

#include <gtest/gtest.h>

#include <cstdlib>

using kestrove::testing::XServer;

namespace kestrove::platform {
namespace {

TEST(DisplayPower, WithoutTheExtensionTheDisplaysCantBeTurnedOffAndTheConnectionLives)
{
    const XServer server(
        XServer::Options{QStringLiteral("640x480x24"), false, {QStringLiteral("-extension"), QStringLiteral("DPMS")}});
    REQUIRE_RUNNING(server);
    const std::shared_ptr<X11Link> link = X11Link::open(server.displayName());
    ASSERT_TRUE(link);
    // Asked on a connection that goes on being used, as the app's own is.
    EXPECT_FALSE(turnDisplaysOff(*link));
    xcb_connection_t* c = link->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_EQ(xcb_connection_has_error(c), 0);
}

} // namespace
} // namespace kestrove::platform
