/*
 * Computes the checksum stored with each record, one table lookup per byte, from a table built at
 * compile time.
 */
#include "tools/host/history/RecordCrc.h"

#include <array>

namespace kt9::host {
namespace {

constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320U;

constexpr std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t byte = 0; byte < table.size(); ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            // Byte 0x80 shifts down to 1 in seven rounds, and the eighth gives the polynomial
            // itself, so table[0x80] is 0xEDB88320.
            crc = (crc & 1U) != 0 ? (crc >> 1) ^ kReflectedPolynomial : crc >> 1;
        }
        table[byte] = crc;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

}  // namespace

std::uint32_t RecordCrc(const unsigned char* bytes, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::size_t i = 0; i < size; ++i) {
        crc = kTable[(crc ^ bytes[i]) & 0xFFU] ^ (crc >> 8);
    }
    // Empty input gives 0.
    return crc ^ 0xFFFFFFFFU;
}

}  // namespace kt9::host
