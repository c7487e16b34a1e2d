/*
 * Checks what finishing a round does: the record is stamped with the clock's time and sent,
 * thresholds are checked and the same bytes are stored as history. The recording host keeps its
 * calls in one list, and OrderProbe adds the device's own virtual steps to it, so the order across
 * both sides is compared as a single sequence. A FakeClock must be set up before the round,
 * because the stamp is taken from it. LoadFromCache leads into the same completion with bytes from
 * a buffer instead of polled blocks.
 */
#include "record/RecordAccess.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace kt9::testing {
namespace {

constexpr std::time_t kStampTime = 1709618828;  // 2024-03-05 06:07:08 UTC (tests run in UTC)
// The year comes low byte first, 0x07E8 = 2024, then month, day, hour, minute and second in one
// byte each. These fill record bytes 544 to 550.
const std::array<std::uint8_t, 7> kStampBytes = {0xE8, 0x07, 3, 5, 6, 7, 8};

// Records the device's own virtual steps among the host's calls, with the
// state the device shows at that moment.
class OrderProbe : public TestDevice {
public:
    // The probe keeps only a reference, so the host has to outlive it.
    explicit OrderProbe(RecordingController& host) : host_(host) {}

    void Reset() override {
        host_.calls.emplace_back("Reset");
        // The base reset still runs, so its effect on the device is part of the state captured at
        // the threshold check.
        TestDevice::Reset();
    }
    void RunCheckThreshold() override {
        host_.calls.emplace_back("RunCheckThreshold");
        seqAtCheck = checkSeq_;
        flagAtCheck = thresholdFlag_;
    }
    void GenJsonData() override { host_.calls.emplace_back("GenJsonData"); }

    std::uint16_t seqAtCheck = 0;
    // Starts at a value other than the expected 0, so a check that never ran cannot pass
    // unnoticed.
    std::uint8_t flagAtCheck = 0xFF;

private:
    RecordingController& host_;
};

struct ModeCase {
    int mode;
    std::size_t ruleValues;
    std::vector<std::string> calls;
};

// GoogleTest finds this overload by argument lookup and uses it to print the parameter in failure
// messages.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << "mode " << c.mode;
}

class RoundDoneOrder : public ::testing::TestWithParam<ModeCase> {};

TEST_P(RoundDoneOrder, ShipsStampedRecordThenChecksThenStoresHistory) {
    const ModeCase& param = GetParam();
    FakeClock clock(kStampTime);
    auto host = std::make_shared<RecordingController>();
    OrderProbe device(*host);
    device.Init(host, 12, Json::Value());
    device.b_mode_ = param.mode;
    PutWordAt(device.data_, 4, 0x1234);
    // Leftovers of an earlier round. The check must see flag 0 and sequence 1, so 0x80 has to be
    // cleared and 9 restarted, not counted on to 10, before RunCheckThreshold.
    device.thresholdFlag_ = 0x80;
    device.checkSeq_ = 9;
    device.ruleValues_.assign(param.ruleValues, rule_value{"id", "name", 1.0F, 1});
    // Comes back from the batch check and must be the whole flag at the end; a surviving 0x80
    // would make it 0x85.
    host->batchResult = 0x05;

    ::testing::internal::CaptureStdout();
    device.RoundDone();
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(host->calls, param.calls);
    EXPECT_NE(out.find("rvSize is " + std::to_string(param.ruleValues) + "\n"), std::string::npos)
        << out;

    ASSERT_EQ(host->sendSp.size(), 1U);
    const auto& sent = host->sendSp[0];
    EXPECT_EQ(sent.dataId, 5156);
    EXPECT_FALSE(sent.urgent);
    ASSERT_EQ(sent.bytes.size(), 551U);
    EXPECT_EQ(std::vector<std::uint8_t>(sent.bytes.begin() + 544, sent.bytes.end()),
              std::vector<std::uint8_t>(kStampBytes.begin(), kStampBytes.end()));
    EXPECT_EQ(sent.bytes[4], 0x34);
    ASSERT_EQ(host->history.size(), 1U);
    // History receives the very bytes that were sent, stamp included, so no step between the two
    // may alter the record.
    EXPECT_EQ(host->history[0], sent.bytes);
    ASSERT_EQ(host->batches.size(), 1U);
    // The batch is handed over even when empty: mode 2 queues no values and still expects one
    // call.
    EXPECT_EQ(host->batches[0].size(), param.ruleValues);

    EXPECT_EQ(device.seqAtCheck, 1);
    EXPECT_EQ(device.flagAtCheck, 0);
    EXPECT_EQ(device.checkSeq_, 1);
    EXPECT_EQ(device.thresholdFlag_, 0x05);
    // The round uses up its queued values; any left here would be counted again in the next round.
    EXPECT_TRUE(device.ruleValues_.empty());
    EXPECT_TRUE(device.dataReady_);
    EXPECT_EQ(device.lastUpdate_, boost::posix_time::from_time_t(kStampTime));
    const RecordStamp stamp = StampOf(device.data_);
    EXPECT_EQ(stamp.year, 2024U);
    EXPECT_EQ(stamp.second, 8U);
}

// Modes 1 and 5 build the snapshot between the device's own check and the batch check; modes 2 and
// 3 skip just that step.
const std::vector<std::string> kWithSnapshot = {
    "SendSP",           "Reset", "RunCheckThreshold", "GenJsonData", "DoBatchCheckThreshold",
    "SaveDeviceHistory"};
const std::vector<std::string> kWithoutSnapshot = {"SendSP", "Reset", "RunCheckThreshold",
                                                   "DoBatchCheckThreshold", "SaveDeviceHistory"};

INSTANTIATE_TEST_SUITE_P(Modes, RoundDoneOrder,
                         ::testing::Values(ModeCase{1, 2, kWithSnapshot},
                                           ModeCase{5, 1, kWithSnapshot},
                                           ModeCase{2, 0, kWithoutSnapshot},
                                           ModeCase{3, 3, kWithoutSnapshot}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             return "mode" + std::to_string(info.param.mode);
                         });

TEST(RoundDone, LaterRoundCarriesTheLaterStamp) {
    FakeClock clock(kStampTime);
    AttachedDevice attached;
    attached.device.b_mode_ = 2;
    attached.device.RoundDone();
    clock.Advance(61);
    attached.device.RoundDone();

    ASSERT_EQ(attached.controller->sendSp.size(), 2U);
    // 61 seconds after 06:07:08 is 06:08:09, so minute and second both change.
    EXPECT_EQ(attached.controller->sendSp[1].bytes[549], 8);  // minute 7 -> 8
    EXPECT_EQ(attached.controller->sendSp[1].bytes[550], 9);
    EXPECT_EQ(attached.device.lastUpdate_, boost::posix_time::from_time_t(kStampTime + 61));
}

TEST(RoundDone, UnconvertibleClockThrowsAfterMarkingReadyAndSendsNothing) {
    // With a 64-bit time_t this lies in a year too large for the int in std::tm, so localtime_r
    // returns null. A 32-bit time_t converts without trouble, and the test is skipped.
    const std::time_t never = std::numeric_limits<std::time_t>::max();
    std::tm probe{};
    if (localtime_r(&never, &probe) != nullptr) {
        GTEST_SKIP() << "every time_t of this platform has a local time";
    }
    FakeClock clock(never);
    AttachedDevice attached;
    attached.device.b_mode_ = 2;
    try {
        attached.device.RoundDone();
        ADD_FAILURE() << "RoundDone returned";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "could not convert calendar time to local time");
    }
    // Ready but without an update time: the exception leaves between these two steps, before the
    // stamp is written and before any host call.
    EXPECT_TRUE(attached.device.dataReady_);
    EXPECT_TRUE(attached.device.lastUpdate_.is_not_a_date_time());
    EXPECT_TRUE(attached.controller->calls.empty());
    const std::array<std::uint8_t, 7> none{};
    EXPECT_EQ(0, std::memcmp(RecordBytes(attached.device.data_) + 544, none.data(), none.size()));
}

std::vector<std::uint8_t> CachedRecord(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Multiplying by the odd number 7 gives 256 different bytes before the pattern repeats, so
        // a shifted or partial copy is noticed.
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return bytes;
}

struct CacheCase {
    int size;
    bool asString;
    bool accepted;
};

TEST(LoadFromCache, AcceptsExactly551BytesAndCompletesARound) {
    // The accepted size is 544 bytes of content plus the 7 stamp bytes. Both overloads are tried
    // one byte short, one byte long and empty.
    const CacheCase cases[] = {{551, false, true},  {551, true, true},  {550, false, false},
                               {552, false, false}, {550, true, false}, {552, true, false},
                               {0, false, false},   {0, true, false},   {-1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << (c.asString ? " as string" : " bytes"));
        FakeClock clock(kStampTime);
        AttachedDevice attached;
        auto& device = attached.device;
        device.b_mode_ = 2;
        // A marker that a refused load must leave in place.
        PutWordAt(device.data_, 4, 0xBEEF);
        // Only the size offered decides; the buffer always has room for it.
        const auto cached = CachedRecord(600);
        const bool loaded = c.asString ? device.LoadFromCache(std::string(
                                             cached.begin(), cached.begin() + std::max(c.size, 0)))
                                       : device.LoadFromCache(cached.data(), c.size);

        EXPECT_EQ(loaded, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(WordAt(device.data_, 4), 0xBEEF);
            EXPECT_FALSE(device.dataReady_);
            EXPECT_TRUE(device.lastUpdate_.is_not_a_date_time());
            EXPECT_TRUE(attached.controller->calls.empty());
            continue;
        }
        ASSERT_EQ(attached.controller->sendSp.size(), 1U);
        const auto& sent = attached.controller->sendSp[0].bytes;
        // Only the first 544 bytes come from the cache. The last seven carry the current time, so
        // the cached stamp is replaced.
        EXPECT_EQ(std::vector<std::uint8_t>(sent.begin(), sent.begin() + 544),
                  std::vector<std::uint8_t>(cached.begin(), cached.begin() + 544));
        EXPECT_EQ(std::vector<std::uint8_t>(sent.begin() + 544, sent.end()),
                  std::vector<std::uint8_t>(kStampBytes.begin(), kStampBytes.end()));
        EXPECT_TRUE(device.dataReady_);
        EXPECT_EQ(attached.controller->CountOf("SaveDeviceHistory"), 1U);
    }
}

TEST(LoadFromCache, RefusesNullBytes) {
    AttachedDevice attached;
    // The size is the accepted one, so the null pointer alone causes the refusal.
    EXPECT_FALSE(attached.device.LoadFromCache(nullptr, 551));
    EXPECT_FALSE(attached.device.dataReady_);
    EXPECT_TRUE(attached.controller->calls.empty());
}

}  // namespace
}  // namespace kt9::testing
