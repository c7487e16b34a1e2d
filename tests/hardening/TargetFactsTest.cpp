// Facts that depend on the target: the width of the address request 803 hands
// out, and the shipped record's bytes as the target's compiler lays them out.
#include "record/RegisterBlocks.h"
#include "tests/support/RtuFrames.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace kt9::testing {
namespace {

#if defined(__arm__)
// The 32-bit controller: a host's 4-byte buffer holds the snapshot's address.
TEST(TargetFacts, ArmControllerHasFourBytePointers) {
    EXPECT_EQ(sizeof(void*), 4U);
}
#endif

TEST(TargetFacts, SnapshotAddressTakesExactlyOnePointer) {
    AttachedDevice attached;
    const struct {
        int outLen;
        int result;
    } cases[] = {
        {static_cast<int>(sizeof(void*)) - 1, -1},
        {static_cast<int>(sizeof(void*)), 0},
        {static_cast<int>(sizeof(void*)) + 4, 0},
    };
    for (const auto& c : cases) {
        unsigned char out[16] = {};
        int outSize = 0;
        EXPECT_EQ(attached.device.DeviceIoControl(803, nullptr, 0, out, c.outLen, outSize),
                  c.result)
            << "outLen " << c.outLen;
        EXPECT_EQ(outSize, static_cast<int>(sizeof(void*)));
        void* address = nullptr;
        std::memcpy(&address, out, sizeof address);
        EXPECT_EQ(address,
                  c.result == 0 ? static_cast<void*>(&attached.device.jsonData_) : nullptr);
    }
}

// The shipped bytes: data id little-endian, every register word at its block's
// offset (odd offsets included, where a packed word is unaligned), the stamp.
TEST(TargetFacts, ShippedRecordBytesMatchTheWireLayout) {
    FakeClock clock(1735689540);  // 2024-12-31 23:59:00 UTC
    AttachedDevice attached(0x01020304U);
    attached.device.InitSetting(Json::Value());
    auto image = RegisterImage::AddressPattern();
    RunPollCycle(attached.device, *attached.controller, image);

    ASSERT_EQ(attached.controller->sendSp.size(), 1U);
    const std::vector<std::uint8_t>& bytes = attached.controller->sendSp[0].bytes;
    ASSERT_EQ(bytes.size(), 551U);
    const std::uint8_t dataId[4] = {0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(std::memcmp(bytes.data(), dataId, sizeof dataId), 0);
    for (const auto& block : kRegisterBlocks) {
        for (int i = 0; i < block.count; ++i) {
            const std::size_t at = block.recordOffset + 2U * static_cast<std::size_t>(i);
            const auto word = static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8U));
            ASSERT_EQ(word, block.firstRegister + i) << "record byte " << at;
        }
    }
    const std::uint8_t stamp[7] = {0xE8, 0x07, 12, 31, 23, 59, 0};
    EXPECT_EQ(std::memcmp(bytes.data() + 544, stamp, sizeof stamp), 0);
}

}  // namespace
}  // namespace kt9::testing
