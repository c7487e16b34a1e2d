#include "record/RecordAccess.h"
#include "tests/present/SnapshotSupport.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace kt9::testing {
namespace {

// One thread completes rounds while another fetches the snapshot and asks for
// values: every text handed out must be a whole snapshot (or null before the
// first round), never a torn one.
TEST(SnapshotConcurrency, RequestsWhileRoundsComplete) {
    constexpr int kRounds = 60;
    FakeClock clock(kLastMinuteOf2024);
    AttachedDevice attached;
    TestDevice& device = attached.device;

    std::thread rounds([&device, &clock] {
        KT9_RS_Data_t record{};
        for (int round = 1; round <= kRounds; ++round) {
            PutWordAt(record, 4, static_cast<std::uint16_t>(round));
            clock.Advance(1);
            device.LoadFromCache(RecordBytes(record), sizeof record);
        }
    });

    int wholeSnapshots = 0;
    for (int request = 0; request < kRounds; ++request) {
        const std::string text = SnapshotText(device);
        Json::Value parsed;
        ASSERT_TRUE(Json::Reader().parse(text, parsed)) << text;
        if (!parsed.isNull()) {
            ASSERT_EQ(parsed.size(), 69U + 4U + 67U + 2U);
            ASSERT_EQ(parsed["AlertArray"].size(), 71U);
            ++wholeSnapshots;
        }
        EXPECT_THROW(device.Get_Value(0, ""), std::out_of_range);
    }
    rounds.join();

    const std::string last = SnapshotText(device);
    Json::Value parsed;
    ASSERT_TRUE(Json::Reader().parse(last, parsed));
    EXPECT_EQ(parsed["1#回风温度"], Json::Value(static_cast<double>(kRounds / 10.0F)));
    EXPECT_LE(wholeSnapshots, kRounds);
}

}  // namespace
}  // namespace kt9::testing
