/*
 * Checks that rebuilding a snapshot over an existing one leaves no trace of what was there before.
 * One device goes through a series of records, or has members of its snapshot removed or retyped,
 * and after the next round its JSON must equal that of a new device given the same record and
 * round time. The exception is an AlertArray turned into a string, which makes the rebuild throw.
 */
#include "record/AlarmTable.h"
#include "record/RecordAccess.h"
#include "record/SignalTable.h"
#include "tests/present/SnapshotSupport.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Rebuilds after the first one update the members in place: every later
// snapshot must equal one built from scratch out of the same record.
namespace kt9::testing {
namespace {

// Every value and alarm word of the record set by `wordAt(offset)`.
KT9_RS_Data_t RecordOf(const std::function<std::uint16_t(std::size_t)>& wordAt) {
    KT9_RS_Data_t record{};
    for (const auto& signal : SnapshotSignals()) {
        PutWordAt(record, signal.recordOffset, wordAt(signal.recordOffset));
    }
    for (const auto& alarm : kAlarms) {
        PutWordAt(record, alarm.recordOffset, wordAt(alarm.recordOffset));
    }
    return record;
}

// Hands over the record and the round time only. The new device has built nothing yet, so that
// time counts as a new round and its snapshot is made from empty.
Json::Value FreshSnapshot(const TestDevice& updated) {
    TestDevice fresh;
    fresh.data_ = updated.data_;
    fresh.lastUpdate_ = updated.lastUpdate_;
    fresh.GenJsonData();
    return fresh.jsonData_;
}

struct RecordCase {
    const char* what;
    KT9_RS_Data_t record;
};

// Each step changes words of every encoding against the step before: reals,
// states and on/off texts, alarm texts and flags, the stamp.
std::vector<RecordCase> Steps() {
    // The damage test takes entry 2 by its index, so new steps belong behind it. In that entry
    // 1#回风温度, at offset 4, holds the word 4 and shows 0.4.
    return {
        {"all zero", RecordOf([](std::size_t) { return 0; })},
        {"all one", RecordOf([](std::size_t) { return 1; })},
        {"own offsets", RecordOf([](std::size_t offset) { return offset; })},
        {"unit on", RecordOf([](std::size_t offset) { return offset == 176 ? 21 : 1; })},
        {"unit off", RecordOf([](std::size_t offset) { return offset == 176 ? 23 : 0; })},
        {"largest words", RecordOf([](std::size_t) { return 0xFFFF; })},
        {"every other", RecordOf([](std::size_t offset) { return offset % 4 == 0 ? 2 : 0; })},
        {"all zero again", RecordOf([](std::size_t) { return 0; })},
    };
}

TEST(SnapshotUpdate, EveryLaterRebuildEqualsAFreshBuild) {
    // Shared by all steps; a device per step would build from empty each time and test nothing in
    // place.
    TestDevice device;
    for (const auto& step : Steps()) {
        device.data_ = step.record;
        CompleteRoundByHand(device);
        device.GenJsonData();
        EXPECT_EQ(device.jsonData_, FreshSnapshot(device)) << step.what;
    }
}

TEST(SnapshotUpdate, MembersTakenAwayOrRetypedComeBack) {
    // The comparison below includes types: a flag set to 1 is not equal to true, so it has to be
    // turned back into a bool.
    const std::vector<std::function<void(Json::Value&)>> damages = {
        [](Json::Value& s) { s.removeMember("1#回风温度"); },
        [](Json::Value& s) { s.removeMember("内风机故障"); },
        [](Json::Value& s) { s["AlertArray"].removeMember("回风高温告警"); },
        [](Json::Value& s) { s.removeMember("AlertArray"); },
        [](Json::Value& s) { s["内风机"] = 5; },
        [](Json::Value& s) { s["1#回风温度"] = "23.5"; },
        [](Json::Value& s) { s["AlertArray"]["内风机故障"] = 1; },
        [](Json::Value& s) { s["监控开关机"] = Json::Value(); },
    };
    const auto steps = Steps();
    for (std::size_t i = 0; i < damages.size(); ++i) {
        TestDevice device;
        device.data_ = steps[2].record;
        CompleteRoundByHand(device);
        device.GenJsonData();
        damages[i](device.jsonData_);
        CompleteRoundByHand(device);
        device.GenJsonData();
        EXPECT_EQ(device.jsonData_, FreshSnapshot(device)) << "damage " << i;
    }
}

TEST(SnapshotUpdate, AnAlertArrayThatIsNoObjectFailsAsOnTheFirstBuild) {
    TestDevice device;
    CompleteRoundByHand(device);
    device.GenJsonData();
    device.jsonData_["AlertArray"] = "replaced";
    CompleteRoundByHand(device);
    // A missing AlertArray is built again, but a string in its place is not replaced.
    EXPECT_THROW(device.GenJsonData(), Json::LogicError);
}

}  // namespace
}  // namespace kt9::testing
