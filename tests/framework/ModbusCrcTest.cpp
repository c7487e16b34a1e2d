#include "smd/ModbusCrc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct PublishedFrame {
    const char* source;
    std::vector<std::uint8_t> body;  // frame without its CRC
    std::uint8_t crcLow;             // sent first
    std::uint8_t crcHigh;
};

// Frames with their CRC as printed in the Modbus serial-line guide and in
// widely used protocol references.
const PublishedFrame kPublished[] = {
    {"serial-line guide example", {0x02, 0x07}, 0x41, 0x12},
    {"read 2 holding registers of slave 1", {0x01, 0x03, 0x00, 0x00, 0x00, 0x02}, 0xC4, 0x0B},
    {"write 3 to register 1 of slave 0x11", {0x11, 0x06, 0x00, 0x01, 0x00, 0x03}, 0x9A, 0x9B},
    {"read 3 registers at 0x6B of slave 0x11", {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, 0x76, 0x87},
};

TEST(ModbusCrc, MatchesPublishedFrames) {
    for (const auto& frame : kPublished) {
        SCOPED_TRACE(frame.source);
        const std::uint16_t crc = smd::ModbusCrc16(frame.body.data(), frame.body.size());
        EXPECT_EQ(crc & 0xFFU, frame.crcLow);
        EXPECT_EQ(crc >> 8U, frame.crcHigh);
    }
}

TEST(ModbusCrc, MatchesTheCatalogueCheckValue) {
    const std::string text = "123456789";
    EXPECT_EQ(smd::ModbusCrc16(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
              0x4B37);
}

// Every byte value, at every position of a running CRC, against the
// definition bit by bit.
TEST(ModbusCrc, EveryByteValueAgreesWithTheBitwiseDefinition) {
    std::vector<std::uint8_t> frame;
    for (int round = 0; round < 2; ++round) {
        for (int byte = 0; byte < 256; ++byte) {
            frame.push_back(static_cast<std::uint8_t>(round == 0 ? byte : 255 - byte));
        }
    }
    std::uint16_t bitwise = 0xFFFF;
    for (std::size_t size = 1; size <= frame.size(); ++size) {
        bitwise ^= frame[size - 1];
        for (int bit = 0; bit < 8; ++bit) {
            bitwise = (bitwise & 1U) != 0 ? static_cast<std::uint16_t>((bitwise >> 1U) ^ 0xA001U)
                                          : static_cast<std::uint16_t>(bitwise >> 1U);
        }
        ASSERT_EQ(smd::ModbusCrc16(frame.data(), size), bitwise) << "first " << size << " bytes";
    }
}

}  // namespace
