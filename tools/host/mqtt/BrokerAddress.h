#pragma once

#include <optional>
#include <string>

namespace kt9::host {

// Where the broker listens: mqtt://HOST[:PORT] or mqtts://HOST[:PORT]
// (TLS); the port defaults to 1883 or 8883.
struct BrokerAddress {
    bool tls = false;
    std::string host;
    int port = 1883;
};

// Nothing for any other form (a path, user info or a bad port).
std::optional<BrokerAddress> ParseBrokerUrl(const std::string& url);

}  // namespace kt9::host
