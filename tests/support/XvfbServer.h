#pragma once

// The private X server lives in support/TestServers.h; this name stays for the tests that came
// with it.

#include "support/TestServers.h"

namespace kestrove::testing {

class XvfbServer {
public:
    // `extra`: further arguments for the server, such as {"-extension", "DPMS"} to leave one out.
    explicit XvfbServer(const QString& screen = QStringLiteral("800x600x24"), const QStringList& extra = {})
        : server_(XServer::Options{screen, false, extra})
    {
        if (server_.unavailable().isEmpty()) display_ = server_.displayName();
    }

    // ":N", or empty when no server could be started.
    const QByteArray& display() const { return display_; }
    const QString& unavailable() const { return server_.unavailable(); }

private:
    XServer server_;
    QByteArray display_;
};

} // namespace kestrove::testing
