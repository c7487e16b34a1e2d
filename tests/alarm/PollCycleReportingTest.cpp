/*
 * Runs complete poll cycles from register image to host calls, using the example settings files. A
 * test loads settings, sets words in the image by signal or alarm name, and runs a cycle that
 * feeds the frames to the device. The recording controller then holds the calls in order and their
 * arguments. The device, clock and image live through the whole test, so a second cycle starts
 * from what the first one left: last reported values, raised alarms and words not set again.
 */
#include "record/AlarmTable.h"
#include "record/SignalTable.h"
#include "tests/support/ExampleFiles.h"
#include "tests/support/RtuFrames.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Whole poll cycles with the example settings: frames in, calls to the host out.
namespace {

using kt9::testing::AttachedDevice;
using kt9::testing::FakeClock;
using kt9::testing::RecordingController;
using kt9::testing::RegisterImage;
using kt9::testing::RunPollCycle;
using kt9::testing::TestDevice;

constexpr std::time_t kStart = 1700000000;

// Takes the raw word, so a temperature of 23.5 is passed as 235. Text signals such as the State
// ones are not found here. A failed ASSERT leaves only this helper, so the image stays unchanged
// and the test carries on.
void SetSignal(RegisterImage& image, const std::string& key, std::uint16_t word) {
    const kt9::SignalDef* signal = kt9::FindNumericSignal(key);
    ASSERT_NE(signal, nullptr) << key;
    image[signal->registerNumber] = word;
}

// Searches the alarm table, not the signal table. A name such as 1#系统高压 exists in both and belongs
// to a different register in each.
void SetAlarm(RegisterImage& image, const std::string& name, std::uint16_t word) {
    const auto alarm = std::find_if(kt9::kAlarms.begin(), kt9::kAlarms.end(),
                                    [&name](const kt9::AlarmDef& a) { return name == a.name; });
    ASSERT_NE(alarm, kt9::kAlarms.end()) << name;
    image[alarm->registerNumber] = word;
}

// The calls to the host apart from the frames on the line.
std::vector<std::string> HostCalls(const RecordingController& controller) {
    std::vector<std::string> calls;
    for (const auto& call : controller.calls) {
        if (call != "SendData" && call != "OpenPort") {
            calls.push_back(call);
        }
    }
    return calls;
}

// Returns the first check for the id. The pointer refers to the controller's own list, so use it
// before the next Cycle, which clears that list.
const RecordingController::CheckThresholdCall* FindCheck(const RecordingController& controller,
                                                         const std::string& signalId) {
    for (const auto& call : controller.checkThresholds) {
        if (call.signalId == signalId) {
            return &call;
        }
    }
    return nullptr;
}

class PollCycleReporting : public ::testing::Test {
protected:
    PollCycleReporting() : clock_(kStart) {}

    void Load(const char* settingsFile) {
        // Has to stay alive across InitSetting, not just the file read, so that both run under it.
        kt9::testing::InExamplesDir inExamples;
        device().InitSetting(kt9::testing::ReadExampleSettings(settingsFile));
        // Drops whatever loading the settings recorded.
        controller().Clear();
    }

    void Cycle() {
        // Clearing first leaves exactly one cycle's calls to compare, while image_ keeps its words
        // from cycle to cycle.
        controller().Clear();
        RunPollCycle(device(), controller(), image_);
    }

    TestDevice& device() { return attached_.device; }
    RecordingController& controller() { return *attached_.controller; }

    FakeClock clock_;
    AttachedDevice attached_;
    RegisterImage image_;
};

// The first cycle checks the full call order and the values, the second shows which state carries
// over.
TEST_F(PollCycleReporting, ModeOneReportsAlarmsAnalogChecksAndChangeReports) {
    Load("settings-mode1.json");
    ASSERT_EQ(device().b_mode_, 1);
    ASSERT_EQ(device().alarmSignalIdMap_.size(), kt9::kAlarms.size());
    const std::size_t analogSignals = device().analogSignalMap_.size();
    // These are the numeric signals of the signal table: 31 measured values, 12 outer sensors and
    // 8 set points. The other 18 of the 69 are text signals.
    ASSERT_EQ(analogSignals, 51U);

    SetSignal(image_, "1#回风温度", 235);
    SetSignal(image_, "1#系统高压", 180);
    SetSignal(image_, "电压检测", 230);
    SetAlarm(image_, "回风高湿告警", 1);
    // A word other than 1, to show that it still counts as active.
    SetAlarm(image_, "内风机故障", 3);
    Cycle();

    // Built-in alarms first, then a threshold check and a change report per
    // analog signal, then the batch and the history.
    std::vector<std::string> expected{"SendSP"};
    expected.insert(expected.end(), kt9::kAlarms.size(), "CheckThresholdBool");
    for (std::size_t i = 0; i < analogSignals; ++i) {
        expected.emplace_back("CheckThreshold");
        expected.emplace_back("CheckAOReport");
    }
    expected.emplace_back("DoBatchCheckThreshold");
    expected.emplace_back("SaveDeviceHistory");
    EXPECT_EQ(HostCalls(controller()), expected);

    const auto& alarms = controller().checkBools;
    ASSERT_EQ(alarms.size(), kt9::kAlarms.size());
    for (std::size_t i = 0; i < alarms.size(); ++i) {
        const std::string name = kt9::kAlarms[i].name;
        EXPECT_EQ(alarms[i].name, name);
        EXPECT_EQ(alarms[i].signalId, device().alarmSignalIdMap_.at(name));
        EXPECT_EQ(alarms[i].seq, i + 1);
        EXPECT_EQ(alarms[i].active, name == "回风高湿告警" || name == "内风机故障") << name;
    }

    // Threshold checks use the alternative id, with the fourth character as 6 and the ninth as 1.
    // The signal's own id is 011100010001, under which its report setting is found below.
    const auto* returnAir = FindCheck(controller(), "011600011001");
    ASSERT_NE(returnAir, nullptr);
    EXPECT_EQ(returnAir->name, "1#回风温度");
    EXPECT_EQ(returnAir->value, 23.5F);
    EXPECT_EQ(returnAir->level, 1);
    // The circuit pressure reaches the checks as a number despite sharing its
    // name with an alarm.
    const auto* pressure = FindCheck(controller(), "011600201001");
    ASSERT_NE(pressure, nullptr);
    EXPECT_EQ(pressure->name, "1#系统高压");
    EXPECT_EQ(pressure->value, 18.0F);
    const auto* voltage = FindCheck(controller(), "011600171001");
    ASSERT_NE(voltage, nullptr);
    // The voltage word is unscaled, so 230 stays 230, unlike the tenths above.
    EXPECT_EQ(voltage->value, 230.0F);

    ASSERT_EQ(controller().batches.size(), 1U);
    EXPECT_EQ(controller().batches[0].size(), analogSignals);
    // The collected values were handed over with the batch and must not pile up into the next
    // cycle.
    EXPECT_TRUE(device().ruleValues_.empty());

    // Every setting starts with lastTime 0, so the period reports them all.
    ASSERT_EQ(controller().aoReports.size(), analogSignals);
    // Change reports follow the order of the analog signal map and carry the signal's own id, the
    // first half of the map's pair.
    EXPECT_EQ(controller().aoReports[0].signalId, device().analogSignalMap_.begin()->second.first);
    EXPECT_EQ(device().aoSettings_.at("011100010001").lastValue, 23.5F);
    EXPECT_EQ(device().aoSettings_.at("011100010001").lastTime, static_cast<std::uint32_t>(kStart));

    // A minute later only the moves past the absolute delta are reported.
    clock_.Advance(60);
    SetSignal(image_, "1#回风温度", 238);  // +0.3, within 0.5
    SetSignal(image_, "2#回风温度", 10);   // +1.0
    SetAlarm(image_, "回风高湿告警", 0);
    Cycle();

    EXPECT_EQ(controller().checkThresholds.size(), analogSignals);
    ASSERT_EQ(controller().aoReports.size(), 1U);
    EXPECT_EQ(controller().aoReports[0].signalId, "011100020001");
    EXPECT_EQ(controller().aoReports[0].value, 1.0F);
    ASSERT_EQ(controller().checkBools.size(), kt9::kAlarms.size());
    // Numbering starts again at 1 in each cycle.
    EXPECT_EQ(controller().checkBools[0].seq, 1U);
    EXPECT_FALSE(controller().checkBools[2].active);
    // This alarm's word was not touched again, so it is still 3 in the image.
    EXPECT_TRUE(controller().checkBools[39].active);
}

// Maps onto the arguments of CheckThresholdBool as limit checks use them: the first name carries
// the value as text and the second the alarm text, which is empty when nothing is raised.
struct LimitReport {
    const char* signal;
    const char* alarmId;
    int level;
    const char* valueText;
    bool raised;
    const char* alarmText;
};

void ExpectReports(const RecordingController& controller, const std::vector<LimitReport>& rows) {
    const auto& reports = controller.checkBools;
    // Must be an ASSERT, since the loop indexes the reports by the expected rows.
    ASSERT_EQ(reports.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LimitReport& row = rows[i];
        EXPECT_EQ(reports[i].signalId, row.signal) << "report " << i;
        EXPECT_EQ(reports[i].signalId2, row.alarmId) << "report " << i;
        EXPECT_EQ(reports[i].level, row.level) << row.alarmId;
        EXPECT_EQ(reports[i].name, row.valueText) << row.alarmId;
        EXPECT_EQ(reports[i].active, row.raised) << row.alarmId;
        EXPECT_EQ(reports[i].name2, row.alarmText) << row.alarmId;
        // Unlike the built-in alarms, limit reports do not count up; each one carries 1.
        EXPECT_EQ(reports[i].seq, 1U);
    }
}

// Mode 5 replaces the built-in alarms with limits from the settings, so the report list is made of
// limit checks alone.
TEST_F(PollCycleReporting, ModeFiveEvaluatesTheExampleThresholds) {
    Load("settings-mode5.json");
    ASSERT_EQ(device().b_mode_, 5);
    // Together with the alarm word set below, this would produce a report in mode 1; the exact
    // call list shows that it does not here.
    device().alarmSignalIdMap_["回风高温告警"] = "unused outside mode 1";

    SetSignal(image_, "1#回风温度", 310);
    SetSignal(image_, "1#回风湿度", 500);
    SetSignal(image_, "1#出风温度", 110);
    SetSignal(image_, "1#系统高压", 270);
    SetSignal(image_, "1#系统低压", 50);
    SetSignal(image_, "电压检测", 230);
    SetAlarm(image_, "回风高温告警", 1);
    // Sets the alarm of the same name to 1. The pressure limit must still see 27 from the signal's
    // register.
    SetAlarm(image_, "1#系统高压", 1);
    Cycle();

    std::vector<std::string> expected{"SendSP"};
    // Four upper, one second upper, five lower and one second lower limit make 11 reports, sent
    // whether or not a limit is crossed.
    expected.insert(expected.end(), 11, "CheckThresholdBool");
    expected.emplace_back("DoBatchCheckThreshold");
    expected.emplace_back("SaveDeviceHistory");
    EXPECT_EQ(HostCalls(controller()), expected);
    // Upper, second upper, lower, second lower; each in signal-name order.
    ExpectReports(controller(),
                  {
                      {"1#回风温度", "011700010001", 2, "31", true, "当前值31高于阈值:30"},
                      {"1#回风湿度", "011700020001", 3, "50", false, ""},
                      {"1#系统高压", "011700040001", 2, "27", true, "当前值27高于阈值:26"},
                      {"电压检测", "011700060001", 3, "230", false, ""},
                      {"1#回风温度", "011700010002", 1, "31", false, ""},
                      {"1#出风温度", "011700030003", 3, "11", true, "当前值11低于阈值:12"},
                      {"1#回风温度", "011700010003", 3, "31", false, ""},
                      {"1#回风湿度", "011700020003", 3, "50", false, ""},
                      {"1#系统低压", "011700050003", 2, "5", false, ""},
                      {"电压检测", "011700060003", 3, "230", false, ""},
                      {"1#出风温度", "011700030004", 2, "11", false, ""},
                  });
    ASSERT_EQ(controller().batches.size(), 1U);
    // The batch call is still made in this mode, but with nothing in it.
    EXPECT_TRUE(controller().batches[0].empty());

    // Between limit and recover value the alarm holds; at the recover value it clears.
    SetSignal(image_, "1#回风温度", 290);
    // The words stand for 29 and 24. The temperature is below its limit of 30 but was raised in
    // the first cycle, so it stays active; the pressure, raised at 27, clears at 24.
    SetSignal(image_, "1#系统高压", 240);
    clock_.Advance(10);
    Cycle();

    const auto& reports = controller().checkBools;
    ASSERT_EQ(reports.size(), 11U);
    EXPECT_TRUE(reports[0].active);
    // A held alarm shows the new value next to the unchanged limit, so the text can read 29 above
    // 30.
    EXPECT_EQ(reports[0].name2, "当前值29高于阈值:30");
    EXPECT_FALSE(reports[2].active);
    EXPECT_EQ(reports[2].name2, "");
}

}  // namespace
