#include "smd/ModbusCrc.h"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
