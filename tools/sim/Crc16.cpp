/*
 * Computes the frame checksum bitwise, lowest bit first, and checks or rewrites it at a frame's
 * end, where both frame helpers treat all but the last two bytes as the body.
 */
#include "tools/sim/Crc16.h"

namespace kt9::sim {

std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t size) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? static_cast<std::uint16_t>((crc >> 1U) ^ 0xA001U)
                                  : static_cast<std::uint16_t>(crc >> 1U);
        }
    }
    return crc;
}

bool CrcMatches(const std::vector<std::uint8_t>& frame) {
    if (frame.size() < 4) {
        return false;
    }
    const std::size_t body = frame.size() - 2;
    const std::uint16_t crc = Crc16(frame.data(), body);
    // Low byte first: a CRC of 0x1234 must stand in the frame as 0x34, 0x12.
    return frame[body] == (crc & 0xFFU) && frame[body + 1] == (crc >> 8U);
}

void RewriteCrc(std::vector<std::uint8_t>& frame) {
    const std::size_t body = frame.size() - 2;
    const std::uint16_t crc = Crc16(frame.data(), body);
    frame[body] = static_cast<std::uint8_t>(crc & 0xFFU);
    frame[body + 1] = static_cast<std::uint8_t>(crc >> 8U);
}

}  // namespace kt9::sim
