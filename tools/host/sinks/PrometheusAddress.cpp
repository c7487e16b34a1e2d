/*
 * Checks a listen address given as PORT, :PORT, IPV4:PORT or [IPV6]:PORT and returns it with the
 * address filled in, or nothing when it does not fit; host names are not looked up.
 */
#include "tools/host/sinks/PrometheusAddress.h"

#include <arpa/inet.h>

#include <cctype>

namespace kt9::host {
namespace {

bool IsPort(const std::string& text) {
    // Five digits at most keep std::stol from overflowing; 65536 passes here and fails the range
    // test.
    if (text.empty() || text.size() > 5) {
        return false;
    }
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    const long port = std::stol(text);
    return port >= 1 && port <= 65535;
}

bool IsAddress(int family, const std::string& text) {
    unsigned char bytes[16];
    return ::inet_pton(family, text.c_str(), bytes) == 1;
}

}  // namespace

std::optional<std::string> MetricsListenAddress(const std::string& text) {
    // The last colon separates the port: [::1]:9100 splits into [::1] and 9100.
    const auto colon = text.rfind(':');
    const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
    const std::string address = colon == std::string::npos ? std::string() : text.substr(0, colon);
    if (!IsPort(port)) {
        return std::nullopt;
    }
    if (address.empty()) {
        return "127.0.0.1:" + port;
    }
    const bool bracketed = address.size() > 2 && address.front() == '[' && address.back() == ']';
    // IPv6 needs its brackets: ::1:9100 leaves ::1, which fails as IPv4.
    if (bracketed ? IsAddress(AF_INET6, address.substr(1, address.size() - 2))
                  : IsAddress(AF_INET, address)) {
        return address + ":" + port;
    }
    return std::nullopt;
}

}  // namespace kt9::host
