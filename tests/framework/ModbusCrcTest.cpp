#include "smd/ModbusCrc.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ModbusCrc, MatchesPublishedReadRequest) {
    // Read 2 holding registers at 0x0000 from slave 1: 01 03 00 00 00 02 C4 0B.
    const std::uint8_t request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02};
    const std::uint16_t crc = smd::ModbusCrc16(request, sizeof request);
    EXPECT_EQ(crc & 0xFFU, 0xC4U);
    EXPECT_EQ(crc >> 8U, 0x0BU);
}

TEST(ModbusCrc, MatchesPublishedWriteRequest) {
    // Write 0x0003 to register 0x0001 of slave 0x11: 11 06 00 01 00 03 9A 9B.
    const std::uint8_t request[] = {0x11, 0x06, 0x00, 0x01, 0x00, 0x03};
    const std::uint16_t crc = smd::ModbusCrc16(request, sizeof request);
    EXPECT_EQ(crc & 0xFFU, 0x9AU);
    EXPECT_EQ(crc >> 8U, 0x9BU);
}

}  // namespace
