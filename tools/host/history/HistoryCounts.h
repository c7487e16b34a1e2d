#pragma once

#include <cstdint>

namespace kt9::host {

// Records of the history that have not reached the file.
struct HistoryCounts {
    std::uint64_t waiting = 0;  // in memory until the file takes them
    std::uint64_t dropped = 0;  // lost because too many were waiting
};

}  // namespace kt9::host
