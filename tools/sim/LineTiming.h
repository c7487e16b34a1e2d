#pragma once

#include "tools/sim/RtuLine.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kt9::sim {

// How long things take on a serial line at its settings.
struct LineTiming {
    // One character: start bit, data bits, parity bit if any, stop bits.
    std::chrono::nanoseconds character;
    // The gap that ends a frame: 3.5 characters, 1.75 ms above 19200 baud.
    std::chrono::nanoseconds silence;

    std::chrono::nanoseconds Frame(std::size_t bytes) const {
        return character * static_cast<std::int64_t>(bytes);
    }
};

LineTiming TimingOf(const LineParameters& line);

}  // namespace kt9::sim
