/*
 * Splits a broker URL into TLS flag, host and port. ParseBrokerUrl picks the scheme from kSchemes,
 * which also gives the default port, then cuts off a port at the end and strips the brackets of an
 * IPv6 host.
 */
#include "tools/host/mqtt/BrokerAddress.h"

namespace kt9::host {
namespace {

constexpr struct {
    const char* scheme;
    bool tls;
    int port;
} kSchemes[] = {
    {"mqtt://", false, 1883},
    {"mqtts://", true, 8883},
};

std::optional<int> Port(const std::string& digits) {
    // At most five digits keep std::stoi from overflowing; 99999 gets that far and fails the range
    // check below.
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int port = std::stoi(digits);
    return port >= 1 && port <= 65535 ? std::optional(port) : std::nullopt;
}

}  // namespace

std::optional<BrokerAddress> ParseBrokerUrl(const std::string& url) {
    for (const auto& kind : kSchemes) {
        const std::string scheme = kind.scheme;
        if (url.compare(0, scheme.size(), scheme) != 0) {
            continue;
        }
        std::string rest = url.substr(scheme.size());
        if (!rest.empty() && rest.back() == '/') {
            rest.pop_back();
        }
        // User info stays out of the URL: it would show in `ps`.
        if (rest.find_first_of("/@?# ") != std::string::npos) {
            return std::nullopt;
        }
        BrokerAddress address{kind.tls, rest, kind.port};
        const bool bracketed = !rest.empty() && rest.front() == '[';
        const auto colon = bracketed ? rest.find("]:") : rest.rfind(':');
        // Without brackets a port is cut off only at a sole colon, so a bare ::1 stays whole as
        // the host. In [::1]:8884 the match is at 4: the port starts at 6 and the host is [::1]
        // until its brackets go below.
        if (colon != std::string::npos && (bracketed || rest.find(':') == colon)) {
            const auto port = Port(rest.substr(colon + (bracketed ? 2 : 1)));
            if (!port) {
                return std::nullopt;
            }
            address.port = *port;
            address.host = rest.substr(0, colon + (bracketed ? 1 : 0));
        }
        if (bracketed) {
            if (address.host.size() < 3 || address.host.back() != ']') {
                return std::nullopt;
            }
            address.host = address.host.substr(1, address.host.size() - 2);
        }
        if (address.host.empty()) {
            return std::nullopt;
        }
        return address;
    }
    return std::nullopt;
}

}  // namespace kt9::host
