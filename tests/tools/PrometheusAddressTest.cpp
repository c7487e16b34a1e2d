/*
 * Checks how the text of a listening address is completed or refused: a port alone gets the
 * loopback address, a numeric IP address with a port passes unchanged, and the other texts give no
 * address.
 */
#include "tools/host/sinks/PrometheusAddress.h"

#include <gtest/gtest.h>

namespace kt9::host {
namespace {

TEST(PrometheusAddressTest, PortWithOptionalIpAddress) {
    const struct {
        const char* text;
        // Holds no value for a text that must be refused, so a single comparison of optionals
        // covers both outcomes.
        std::optional<std::string> address;
    } cases[] = {
        {"9100", "127.0.0.1:9100"},
        {":9100", "127.0.0.1:9100"},
        {"0.0.0.0:9100", "0.0.0.0:9100"},
        {"192.168.1.20:65535", "192.168.1.20:65535"},
        {"[::1]:9100", "[::1]:9100"},
        {"localhost:9100", std::nullopt},  // not resolved by the server
        {"::1:9100", std::nullopt},        // IPv6 needs its brackets
        {"127.0.0.1", std::nullopt},
        {"127.0.0.1:0", std::nullopt},
        {"127.0.0.1:65536", std::nullopt},
        {"127.0.0.1:-1", std::nullopt},
        {"127.0.0.1:91a", std::nullopt},
        {"", std::nullopt},
        {"1.2.3:80", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MetricsListenAddress(c.text), c.address);
    }
}

}  // namespace
}  // namespace kt9::host
