#pragma once

#include <cstddef>
#include <cstdint>

namespace smd {

// CRC-16/MODBUS (poly 0xA001 reflected, init 0xFFFF); sent low byte first.
std::uint16_t ModbusCrc16(const std::uint8_t* data, std::size_t size);

}  // namespace smd
