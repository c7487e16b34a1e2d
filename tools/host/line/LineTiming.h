#pragma once

#include <chrono>
#include <cstddef>

namespace kt9::host {

// How long characters and frames take on the wire.
class LineTiming {
public:
    using Duration = std::chrono::microseconds;

    // Characters of a start bit, `dataBits`, an optional parity bit and
    // `stopBits` at `baud`.
    LineTiming(int baud, int dataBits, bool parity, int stopBits);

    Duration Character() const { return character_; }
    Duration Frame(std::size_t bytes) const {
        return character_ * static_cast<Duration::rep>(bytes);
    }
    // The gap that ends an RTU frame: 3.5 characters, fixed at 1.75 ms above 19200 baud.
    Duration SilentInterval() const { return silent_; }

private:
    Duration character_;
    Duration silent_;
};

}  // namespace kt9::host
