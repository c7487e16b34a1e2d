/*
 * Drives CheckSignalThresholdMap on an attached device and reads the boolean alarm reports its
 * controller records. A call takes the current values from `jsonData_`, applies upper or lower
 * limits to a map owned by the test, and writes the new raised flag back into the map entry. The
 * flag carries over to the next call, which is what lets a value between the limit and the recover
 * value keep its state.
 */
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using kt9::testing::AttachedDevice;
using kt9::testing::TestDevice;
using ThresholdMap = TestDevice::ThresholdMap;

const std::string kSignal = "1#回风温度";

// One round: the value put into the snapshot, and the state and text expected after it. The
// outcome depends on the steps before it, so their order matters.
struct Step {
    float value;
    bool raised;
    const char* alarmText;  // "" while not raised
};

// `upper` picks the direction: an upper limit raises at or above `threshold` and clears at or
// below `recoverValue`, a lower limit the reverse.
struct HysteresisCase {
    const char* name;
    bool upper;
    float threshold;
    float recoverValue;
    std::vector<Step> steps;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of its type;
// without it a failure would print the raw bytes of the case.
void PrintTo(const HysteresisCase& c, std::ostream* os) {
    *os << c.name;
}

class Hysteresis : public ::testing::TestWithParam<HysteresisCase> {};

TEST_P(Hysteresis, RaisesAndClearsAtTheInclusiveEdges) {
    const HysteresisCase& c = GetParam();
    AttachedDevice attached;
    TestDevice& device = attached.device;
    // Declared outside the loop because the raised flag in it has to survive from step to step.
    ThresholdMap thresholds{{kSignal, {"A1001", c.threshold, c.recoverValue, false, 3}}};

    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        device.jsonData_[kSignal] = static_cast<double>(step.value);
        // Drops the previous step's report, so exactly one must remain: a report is sent even when
        // the state does not change.
        attached.controller->Clear();
        device.CheckSignalThresholdMap(thresholds, c.upper);

        ASSERT_EQ(attached.controller->checkBools.size(), 1U) << "step " << i;
        const auto& report = attached.controller->checkBools[0];
        EXPECT_EQ(report.active, step.raised) << "step " << i;
        EXPECT_EQ(std::get<3>(thresholds.at(kSignal)), step.raised) << "step " << i;
        EXPECT_EQ(report.name2, step.alarmText) << "step " << i;
        EXPECT_EQ(report.level, 3);
        EXPECT_EQ(report.signalId, kSignal);
        EXPECT_EQ(report.signalId2, "A1001");
        EXPECT_EQ(report.seq, 1U);
    }
}

// Upper 30 with recover 28: 29 stays quiet, 30 raises, 29 and 28.5 hold, 28 clears, 31 raises
// again. While held, the text still says above 30 though the value is 29, since it follows the
// state and not the comparison. With recover 35, a steady 32 is at or above 30 and raises, then is
// at or below 35 and clears, and so on. 25.3 as a float is about 25.29999924, which nine
// significant digits show as 25.2999992.
INSTANTIATE_TEST_SUITE_P(
    Limits, Hysteresis,
    ::testing::Values(HysteresisCase{"UpperThirtyRecoverTwentyEight",
                                     true,
                                     30.0F,
                                     28.0F,
                                     {{29.0F, false, ""},
                                      {30.0F, true, "当前值30高于阈值:30"},
                                      {29.0F, true, "当前值29高于阈值:30"},
                                      {28.5F, true, "当前值28.5高于阈值:30"},
                                      {28.0F, false, ""},
                                      {31.0F, true, "当前值31高于阈值:30"}}},
                      HysteresisCase{"LowerTenRecoverTwelve",
                                     false,
                                     10.0F,
                                     12.0F,
                                     {{11.0F, false, ""},
                                      {10.0F, true, "当前值10低于阈值:10"},
                                      {11.5F, true, "当前值11.5低于阈值:10"},
                                      {12.0F, false, ""}}},
                      // A recover value on the wrong side is used as given: the state flips
                      // every round on a steady value.
                      HysteresisCase{"UpperRecoverAboveLimitAlternates",
                                     true,
                                     30.0F,
                                     35.0F,
                                     {{32.0F, true, "当前值32高于阈值:30"},
                                      {32.0F, false, ""},
                                      {32.0F, true, "当前值32高于阈值:30"},
                                      {32.0F, false, ""}}},
                      HysteresisCase{"LowerRecoverBelowLimitAlternates",
                                     false,
                                     10.0F,
                                     5.0F,
                                     {{8.0F, true, "当前值8低于阈值:10"},
                                      {8.0F, false, ""},
                                      {8.0F, true, "当前值8低于阈值:10"}}},
                      HysteresisCase{"TextShowsTheFloatNotTheDecimal",
                                     true,
                                     25.3F,
                                     20.0F,
                                     {{25.3F, true, "当前值25.2999992高于阈值:25.2999992"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Ordered comparisons with NaN are false, so neither edge is met: "a" stays clear and "b" stays
// raised. Both are still reported, as NaN counts as a number here.
TEST(SignalThresholds, NotANumberNeitherRaisesNorClears) {
    AttachedDevice attached;
    TestDevice& device = attached.device;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ThresholdMap thresholds{{"a", {"A001", 30.0F, 28.0F, false, 1}},
                            {"b", {"B001", 30.0F, 28.0F, true, 1}}};
    device.jsonData_["a"] = nan;
    device.jsonData_["b"] = nan;

    device.CheckSignalThresholdMap(thresholds, true);

    const auto& reports = attached.controller->checkBools;
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_FALSE(reports[0].active);
    EXPECT_EQ(reports[0].name, "nan");
    EXPECT_EQ(reports[0].name2, "");
    EXPECT_TRUE(reports[1].active);
    EXPECT_EQ(reports[1].name2, "当前值nan高于阈值:30");
}

TEST(SignalThresholds, ReportsTheValueTextAndTheThresholdNeverTheRecoverValue) {
    AttachedDevice attached;
    TestDevice& device = attached.device;
    ThresholdMap thresholds{{kSignal, {"A1001", 30.0F, 28.0F, false, 2}}};
    device.jsonData_[kSignal] = 31.5;

    device.CheckSignalThresholdMap(thresholds, true);

    ASSERT_EQ(attached.controller->checkBools.size(), 1U);
    const auto& report = attached.controller->checkBools[0];
    // `name` carries the value as text, `name2` the alarm text; the recover value 28 must appear
    // in neither.
    EXPECT_EQ(report.name, "31.5");
    EXPECT_EQ(report.name2, "当前值31.5高于阈值:30");
    EXPECT_TRUE(report.active);
}

TEST(SignalThresholds, SkipsSignalsThatAreMissingOrNotNumbers) {
    AttachedDevice attached;
    TestDevice& device = attached.device;
    // The flags start raised and the limits are 0, so a value wrongly read as 0 would clear them.
    // `true` read as 1 would clear only against lower limits, hence the two calls below. Booleans
    // are skipped here although the mode 1 pass reports them as 1 and 0.
    ThresholdMap thresholds{{"missing", {"M001", 0.0F, 0.0F, true, 1}},
                            {"text", {"T001", 0.0F, 0.0F, true, 1}},
                            {"flag", {"F001", 0.0F, 0.0F, true, 1}},
                            {"nothing", {"N001", 0.0F, 0.0F, true, 1}}};
    device.jsonData_["text"] = "告警";
    device.jsonData_["flag"] = true;
    device.jsonData_["nothing"] = Json::Value();

    device.CheckSignalThresholdMap(thresholds, true);
    device.CheckSignalThresholdMap(thresholds, false);

    EXPECT_TRUE(attached.controller->checkBools.empty());
    for (const auto& [name, entry] : thresholds) {
        EXPECT_TRUE(std::get<3>(entry)) << name << " kept its state";
    }
    // Looking up an absent signal must not add it to the snapshot, unlike in the mode 1 pass,
    // which leaves a null.
    EXPECT_FALSE(device.jsonData_.isMember("missing"));
}

TEST(SignalThresholds, ReportsEveryEntryInKeyOrderEachWithItsOwnState) {
    AttachedDevice attached;
    TestDevice& device = attached.device;
    // Integer JSON numbers count as numbers too.
    device.jsonData_["b"] = 5;
    device.jsonData_["a"] = 50.0;
    // Listed as b, a but reported as a, b: the order is the map's. 50 reaches the limit 10, while
    // 5 does not.
    ThresholdMap thresholds{{"b", {"B001", 10.0F, 8.0F, false, 4}},
                            {"a", {"A001", 10.0F, 8.0F, false, 1}}};

    device.CheckSignalThresholdMap(thresholds, true);

    const auto& reports = attached.controller->checkBools;
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0].signalId, "a");
    EXPECT_EQ(reports[0].level, 1);
    EXPECT_TRUE(reports[0].active);
    EXPECT_EQ(reports[1].signalId, "b");
    EXPECT_EQ(reports[1].signalId2, "B001");
    EXPECT_EQ(reports[1].level, 4);
    EXPECT_EQ(reports[1].name, "5");
    EXPECT_FALSE(reports[1].active);
}

TEST(SignalThresholds, EmptyMapReportsNothing) {
    AttachedDevice attached;
    // A value without an entry in the map: signals are found through the map, not through the
    // snapshot.
    attached.device.jsonData_[kSignal] = 99.0;
    ThresholdMap thresholds;

    attached.device.CheckSignalThresholdMap(thresholds, true);

    EXPECT_TRUE(attached.controller->checkBools.empty());
}

}  // namespace
