#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kt9::sim {

// CRC-16/MODBUS, kept here so that the simulator's framing does not depend
// on the framework it is meant to check.
std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t size);

// A frame of at least four bytes whose last two are its CRC (low byte first).
bool CrcMatches(const std::vector<std::uint8_t>& frame);

// Replaces the frame's last two bytes by its CRC.
void RewriteCrc(std::vector<std::uint8_t>& frame);

}  // namespace kt9::sim
