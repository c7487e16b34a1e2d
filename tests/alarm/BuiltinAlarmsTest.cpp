/*
 * Checks the built-in alarms, which turn words of the device record into CheckThresholdBool calls
 * on the controller. A test fills the map from alarm name to signal id, puts words into the record
 * at their offsets, and runs the checks once. The recording controller then shows which alarms
 * were reported, in what order, and with which state and sequence number. The sequence counter on
 * the device is shared by the whole round, so each test also looks at where it ends.
 */
#include "record/AlarmTable.h"
#include "record/RecordAccess.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using kt9::kAlarms;
using kt9::testing::AttachedDevice;
using kt9::testing::RecordingController;
using kt9::testing::TestDevice;

// Gives each table row an id of its own, counted from 1, so a report can be traced back to its
// row.
std::string IdOf(std::size_t row) {
    return "alarm-" + std::to_string(row + 1);
}

void MapAllAlarms(TestDevice& device) {
    for (std::size_t i = 0; i < kAlarms.size(); ++i) {
        device.alarmSignalIdMap_[kAlarms[i].name] = IdOf(i);
    }
}

// RoundDone sets the sequence to 1 before the checks.
void RunChecks(TestDevice& device) {
    // Expected numbers count from here: the first report carries 1, and the counter ends one above
    // the last number used.
    device.checkSeq_ = 1;
    device.RunCheckThreshold();
}

// All alarms are mapped and one is active, so the mode alone can hold the reports back. An
// untouched counter shows that no number was used up either.
TEST(BuiltinAlarms, ReportOnlyInModeOne) {
    for (const int mode : {0, 2, 3, 5, -1}) {
        AttachedDevice attached;
        TestDevice& device = attached.device;
        MapAllAlarms(device);
        // The position is an offset into the record, not a register number.
        kt9::PutWordAt(device.data_, kAlarms[0].recordOffset, 1);
        device.b_mode_ = mode;

        RunChecks(device);

        EXPECT_TRUE(attached.controller->checkBools.empty()) << "mode " << mode;
        EXPECT_EQ(device.checkSeq_, 1U) << "mode " << mode;
    }
}

// No word is set, so each alarm is reported as inactive: a round sends the state of each mapped
// alarm, not just the raised ones.
TEST(BuiltinAlarms, AllMappedReportEveryAlarmInTableOrderWithRisingSequence) {
    AttachedDevice attached;
    TestDevice& device = attached.device;
    MapAllAlarms(device);

    RunChecks(device);

    const auto& reports = attached.controller->checkBools;
    ASSERT_EQ(reports.size(), kAlarms.size());
    for (std::size_t i = 0; i < kAlarms.size(); ++i) {
        EXPECT_EQ(reports[i].level, 2);
        // Id and name are each passed twice in this mode; the threshold checks of mode 5 put
        // different texts in these arguments.
        EXPECT_EQ(reports[i].signalId, IdOf(i));
        EXPECT_EQ(reports[i].signalId2, IdOf(i));
        EXPECT_EQ(reports[i].name, kAlarms[i].name);
        EXPECT_EQ(reports[i].name2, kAlarms[i].name);
        EXPECT_FALSE(reports[i].active);
        EXPECT_EQ(reports[i].seq, i + 1);
    }
    // 71 alarms numbered from 1 leave the counter at 72.
    EXPECT_EQ(device.checkSeq_, 72U);
}

// The rows without an id between these two use up no number, so the second report gets 2 and the
// counter ends at 3.
TEST(BuiltinAlarms, SequenceCountsOnlyMappedAlarms) {
    AttachedDevice attached;
    TestDevice& device = attached.device;
    device.alarmSignalIdMap_["回风高湿告警"] = "S3";
    device.alarmSignalIdMap_["内风机故障"] = "S40";

    RunChecks(device);

    const auto& reports = attached.controller->checkBools;
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0].name, "回风高湿告警");
    EXPECT_EQ(reports[0].signalId, "S3");
    EXPECT_EQ(reports[0].seq, 1U);
    EXPECT_EQ(reports[1].name, "内风机故障");
    EXPECT_EQ(reports[1].signalId, "S40");
    EXPECT_EQ(reports[1].seq, 2U);
    EXPECT_EQ(device.checkSeq_, 3U);
}

// An empty id counts as no mapping. Names are looked up from the table's side, so map entries that
// match no row are never reached. The size check guards against a lookup with operator[], which
// would insert an entry for each unmapped row.
TEST(BuiltinAlarms, EmptyUnknownAndEmptyIdNamesReportNothingAndAddNothing) {
    AttachedDevice attached;
    TestDevice& device = attached.device;
    device.alarmSignalIdMap_["回风高温告警"] = "";
    device.alarmSignalIdMap_["回风高温警告"] = "X1";    // not a name of the table
    device.alarmSignalIdMap_["1#系统高压告警"] = "X2";  // snapshot key, not the alarm name

    RunChecks(device);

    EXPECT_TRUE(attached.controller->checkBools.empty());
    EXPECT_EQ(device.checkSeq_, 1U);
    EXPECT_EQ(device.alarmSignalIdMap_.size(), 3U);
}

TEST(BuiltinAlarms, OneIdForTwoAlarmsReportsEachWithItsOwnWord) {
    AttachedDevice attached;
    TestDevice& device = attached.device;
    device.alarmSignalIdMap_["地板溢水"] = "shared";
    device.alarmSignalIdMap_["2#排气过热度过高"] = "shared";
    // Only the second alarm's word is set. The reports must differ in state although they share an
    // id, so the word has to be found by alarm and not by id.
    kt9::PutWordAt(device.data_, 542, 7);

    RunChecks(device);

    const auto& reports = attached.controller->checkBools;
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0].name, "地板溢水");
    EXPECT_FALSE(reports[0].active);
    EXPECT_EQ(reports[0].seq, 1U);
    EXPECT_EQ(reports[1].name, "2#排气过热度过高");
    EXPECT_TRUE(reports[1].active);
    EXPECT_EQ(reports[1].seq, 2U);
}

TEST(BuiltinAlarms, AnyNonZeroWordIsActive) {
    // 0x8000 catches a test of the low byte only, and 2 catches a comparison with 1.
    const struct {
        std::uint16_t word;
        bool active;
    } cases[] = {{1, true}, {2, true}, {0x8000, true}, {0xFFFF, true}, {0, false}};
    for (const auto& c : cases) {
        // A new device for each case keeps words and recorded calls from carrying over.
        AttachedDevice attached;
        TestDevice& device = attached.device;
        device.alarmSignalIdMap_["滤网堵塞告警"] = "F";
        kt9::PutWordAt(device.data_, 224, c.word);

        RunChecks(device);

        ASSERT_EQ(attached.controller->checkBools.size(), 1U);
        EXPECT_EQ(attached.controller->checkBools[0].active, c.active) << "word " << c.word;
    }
}

// Setting one word at a time and expecting exactly one active report proves that no two alarms
// share a word and that none reads its neighbour's.
TEST(BuiltinAlarms, EachAlarmReadsItsOwnWord) {
    for (std::size_t row = 0; row < kAlarms.size(); ++row) {
        AttachedDevice attached;
        TestDevice& device = attached.device;
        MapAllAlarms(device);
        kt9::PutWordAt(device.data_, kAlarms[row].recordOffset, 1);

        RunChecks(device);

        const auto& reports = attached.controller->checkBools;
        ASSERT_EQ(reports.size(), kAlarms.size());
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].active, i == row) << "word of " << kAlarms[row].name;
        }
    }
}

// The framework reads the sequence during the call and must see it advanced.
class SequenceWatcher : public RecordingController {
public:
    bool CheckThresholdBool(SMDVDevice& device, int level, const std::string& signalId,
                            const std::string& signalId2, const std::string& name,
                            const std::string& name2, bool active, unsigned short seq) override {
        // Read before delegating, so the value is the one in force while the call runs. The cast
        // holds because the test below passes a TestDevice.
        seen.push_back(static_cast<TestDevice&>(device).checkSeq_);
        // The base class still records the call, which keeps checkBools usable alongside seen.
        return RecordingController::CheckThresholdBool(device, level, signalId, signalId2, name,
                                                       name2, active, seq);
    }
    std::vector<std::uint16_t> seen;
};

TEST(BuiltinAlarms, FrameworkSeesTheAdvancedSequenceDuringTheCall) {
    auto watcher = std::make_shared<SequenceWatcher>();
    TestDevice device;
    device.Init(watcher, 12, Json::Value());
    device.alarmSignalIdMap_["回风高温告警"] = "A";
    device.alarmSignalIdMap_["回风低温告警"] = "B";

    RunChecks(device);

    ASSERT_EQ(watcher->checkBools.size(), 2U);
    EXPECT_EQ(watcher->checkBools[0].seq, 1U);
    EXPECT_EQ(watcher->checkBools[1].seq, 2U);
    // The calls carry 1 and 2 while the counter already stands at 2 and 3, so the device must
    // advance it before calling and pass the earlier number.
    EXPECT_EQ(watcher->seen, (std::vector<std::uint16_t>{2, 3}));
}

}  // namespace
