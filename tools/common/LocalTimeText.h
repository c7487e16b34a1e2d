#pragma once

#include <ctime>
#include <string>

namespace kt9::tools {

// The local wall-clock time as "2026-12-15 04:02:20".
inline std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace kt9::tools
