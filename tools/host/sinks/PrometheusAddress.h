#pragma once

#include <optional>
#include <string>

namespace kt9::host {

// The listening address civetweb takes for `--metrics [ADDRESS]:PORT`:
// "PORT" and ":PORT" listen on 127.0.0.1, an IPv4 literal or a bracketed
// IPv6 literal ("[::1]:9100") as given. Nothing for anything else (host
// names included: the server does not resolve them) or a port outside 1..65535.
std::optional<std::string> MetricsListenAddress(const std::string& text);

}  // namespace kt9::host
