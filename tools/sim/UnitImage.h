#pragma once

#include <cstdint>
#include <vector>

namespace kt9::sim {

// The unit's holding registers: 256..1462, every address answerable.
inline constexpr int kFirstRegister = 256;
inline constexpr int kLastRegister = 1462;
inline constexpr int kRegisterCount = kLastRegister - kFirstRegister + 1;

inline bool IsUnitRegister(long address) {
    return address >= kFirstRegister && address <= kLastRegister;
}

// One register of the default image; every register not listed holds 0.
struct RegisterValue {
    std::uint16_t address;
    std::uint16_t value;
};

// A running unit in cooling: 23.5 °C / 45 %RH return air, no alarm.
const std::vector<RegisterValue>& DefaultImage();

}  // namespace kt9::sim
