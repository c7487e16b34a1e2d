#include "record/RecordAccess.h"
#include "tests/present/SnapshotSupport.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <stdexcept>
#include <string>

namespace kt9::testing {
namespace {

// Get_Value answers only by throwing; this returns what it says.
std::string Answer(const TestDevice& device) {
    try {
        device.Get_Value(3, "1#回风温度");
    } catch (const std::out_of_range& answer) {
        return answer.what();
    }
    return "no out_of_range";
}

TEST(ValueQuery, BeforeTheFirstRoundDataAreNotReady) {
    FakeClock clock(kLastMinuteOf2024);
    TestDevice device;
    EXPECT_EQ(Answer(device), "数据未就绪");
}

TEST(ValueQuery, AgeOfTheLastRoundDecides) {
    struct Case {
        std::time_t sinceRound;
        const char* answer;
    };
    const Case cases[] = {
        {0, "不支持变量"},    {60, "不支持变量"}, {61, "数据已超时"},
        {3600, "数据已超时"}, {-1, "不支持变量"}, {-86400, "不支持变量"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sinceRound);
        FakeClock clock(kLastMinuteOf2024);
        AttachedDevice attached;
        KT9_RS_Data_t record{};
        ASSERT_TRUE(attached.device.LoadFromCache(RecordBytes(record), sizeof record));
        clock.Advance(c.sinceRound);
        EXPECT_EQ(Answer(attached.device), c.answer);
    }
}

TEST(ValueQuery, ReadyWithoutAValidTimeIsStale) {
    FakeClock clock(kLastMinuteOf2024);
    TestDevice device;
    device.dataReady_ = true;
    EXPECT_EQ(Answer(device), "数据已超时");
}

TEST(ValueQuery, ClockFailurePassesThrough) {
    if (sizeof(std::time_t) < 8) {
        GTEST_SKIP() << "every 32-bit time has a local form";
    }
    FakeClock clock(kLastMinuteOf2024);
    TestDevice device;
    CompleteRoundByHand(device);
    clock.Set(std::numeric_limits<std::time_t>::max());
    try {
        device.Get_Value(0, "");
        FAIL() << "no exception";
    } catch (const std::out_of_range&) {
        FAIL() << "the clock failure was hidden";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "could not convert calendar time to local time");
    }
}

}  // namespace
}  // namespace kt9::testing
