/*
 * Checks what a device says when asked for a single value. Get_Value is tested for its exceptions:
 * out_of_range carries an answer that depends on whether a round has completed and how old it is,
 * while a failing clock comes through as runtime_error. The last test asks from inside the reports
 * of a round, on the thread that holds the device lock, to show that the query does not wait for
 * it.
 */
#include "record/RecordAccess.h"
#include "tests/present/SnapshotSupport.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <future>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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
    // A round stays current up to and including 60 seconds. Negative ages, as after the clock was
    // set back, count as current too.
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
    // Leaves lastUpdate_ special, so there is no age to judge, and the answer is that of an old
    // round rather than 数据未就绪.
    device.dataReady_ = true;
    EXPECT_EQ(Answer(device), "数据已超时");
}

TEST(ValueQuery, ClockFailurePassesThrough) {
    if (sizeof(std::time_t) < 8) {
        GTEST_SKIP() << "every 32-bit time has a local form";
    }
    FakeClock clock(kLastMinuteOf2024);
    TestDevice device;
    // Without a completed round the answer would be 数据未就绪, and the clock failure would not show.
    CompleteRoundByHand(device);
    // The year of this time does not fit the int in std::tm, so the conversion to local time
    // fails.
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

// A host that asks the device for a value from inside the reports that the
// reporting pass makes while it holds the device lock.
class AskingHost : public RecordingController {
public:
    bool CheckThresholdBool(SMDVDevice& device, int level, const std::string& signalId,
                            const std::string& signalId2, const std::string& name,
                            const std::string& name2, bool active, unsigned short seq) override {
        Ask(device);
        return RecordingController::CheckThresholdBool(device, level, signalId, signalId2, name,
                                                       name2, active, seq);
    }
    bool CheckAOReport(SMDVDevice& device, const std::string& signalId, float value) override {
        Ask(device);
        return RecordingController::CheckAOReport(device, signalId, value);
    }

    // Filled on the thread of the round and read by the test after round.get(), so it needs no
    // lock.
    std::vector<std::string> answers;

private:
    void Ask(const SMDVDevice& device) {
        answers.push_back(Answer(static_cast<const TestDevice&>(device)));
    }
};

TEST(ValueQuery, AnswersFromInsideTheReportsOfTheRound) {
    struct Case {
        int mode;
        const char* report;
    };
    for (const Case& c : {Case{1, "CheckAOReport"}, Case{5, "CheckThresholdBool"}}) {
        SCOPED_TRACE(c.mode);
        FakeClock clock(kLastMinuteOf2024);
        auto host = std::make_shared<AskingHost>();
        TestDevice device;
        device.Init(host, 12, Json::Value());
        device.b_mode_ = c.mode;
        device.analogSignalMap_["1#回风温度"] = {"041810001", "回风温度1"};
        device.aoSettings_["041810001"] = {true, 0.5F, false, 0.0F, false, 0.0F, 0, 0.0F};
        device.upThresholds_["1#回风温度"] = {"041810001001", 30.0F, 28.0F, false, 1};
        KT9_RS_Data_t record{};
        // 350 reads as 35.0, above the 30.0 of the threshold entry, so mode 5 has something to
        // report.
        PutWordAt(record, 4, 350);

        // A deadlock would never return; the round runs on a thread of its own.
        auto round = std::async(std::launch::async, [&device, &record] {
            device.LoadFromCache(RecordBytes(record), sizeof record);
        });
        // Leaving the test instead would hang as well, since a future from std::async waits in its
        // destructor.
        if (round.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "Get_Value inside " << c.report << " did not return";
            std::abort();  // the stuck thread cannot be joined
        }
        round.get();

        EXPECT_EQ(host->CountOf(c.report), 1U);
        ASSERT_FALSE(host->answers.empty());
        for (const std::string& answer : host->answers) {
            // The answer of a current round: the ready flag and the round time must be set before
            // the reports go out.
            EXPECT_EQ(answer, "不支持变量");
        }
    }
}

}  // namespace
}  // namespace kt9::testing
