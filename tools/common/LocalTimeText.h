#pragma once

#include <ctime>
#include <string>

namespace kt9::tools {

// The local wall-clock time `at` (by default now) as "2026-12-15 04:02:20".
inline std::string LocalTimeText(std::time_t at = std::time(nullptr)) {
    std::tm local{};
    localtime_r(&at, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace kt9::tools
