/*
 * Checks when an analog value must be reported again. The first tests call the plain functions
 * AoReportDue and AlternativeId with hand-made settings. The fixture tests then go through
 * CheckAOReport on a device with a fake clock, which picks the setting, asks for a decision,
 * stores the new last value and time, and passes the report to a recording controller. The
 * settings map carries state from one call to the next, so the order of calls within a test
 * matters.
 */
#include "alarm/AnalogReportRule.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

namespace {

using kt9::testing::AttachedDevice;
using kt9::testing::FakeClock;
using kt9::testing::TestDevice;
using Setting = SMDVDevice::BAOSetting;

// Serves as the current time and as the base for ReportedAgo, so an age of kNow seconds yields a
// last time of exactly 0.
constexpr std::time_t kNow = 1700000000;

// Turns on one criterion and leaves the others at their defaults, which are off, so a case built
// from it tests that criterion alone.
Setting Absolute(float delta) {
    Setting s;
    s.absEnabled = true;
    s.absDelta = delta;
    return s;
}

Setting Relative(float percent) {
    Setting s;
    s.pctEnabled = true;
    s.pctDelta = percent;
    return s;
}

Setting Periodic(float minutes) {
    Setting s;
    s.periodEnabled = true;
    s.periodMinutes = minutes;
    return s;
}

// Takes and returns the setting by value, so it can wrap one of the builders above without
// touching a shared object.
Setting LastReported(Setting s, float value) {
    s.lastValue = value;
    return s;
}

// A negative age puts the last report ahead of the clock: -600 gives kNow + 600.
Setting ReportedAgo(Setting s, std::int64_t seconds) {
    s.lastTime = static_cast<std::uint32_t>(kNow - seconds);
    return s;
}

struct DueCase {
    const char* what;
    Setting setting;
    float value;
    bool due;
};

// Each band excludes its edges: with 0.5 around 20.0 both 19.5 and 20.5 stay quiet, and 10 % of 50
// keeps 45 to 55 quiet. A band width below zero, from a delta of -1 or from 10 % of -10, makes
// even an unchanged value due. Periods follow the same strict rule, so one minute is over at 61 s
// and not at 60 s. A NaN period is never due, because comparisons with NaN are false.
TEST(AnalogReportRule, DecidesOnStrictBandsAndWholeSecondPeriods) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Setting allOff;
    allOff.lastValue = 20.0F;
    const DueCase cases[] = {
        {"all switches off", allOff, 1000.0F, false},
        {"absolute upper edge", LastReported(Absolute(0.5F), 20.0F), 20.5F, false},
        {"absolute lower edge", LastReported(Absolute(0.5F), 20.0F), 19.5F, false},
        {"absolute above", LastReported(Absolute(0.5F), 20.0F), 20.6F, true},
        {"absolute below", LastReported(Absolute(0.5F), 20.0F), 19.4F, true},
        {"absolute band follows the report", LastReported(Absolute(0.5F), 20.6F), 21.0F, false},
        {"absolute band follows the report, above", LastReported(Absolute(0.5F), 20.6F), 21.2F,
         true},
        {"absolute negative delta, unchanged", LastReported(Absolute(-1.0F), 20.0F), 20.0F, true},
        {"relative upper edge", LastReported(Relative(10.0F), 50.0F), 55.0F, false},
        {"relative lower edge", LastReported(Relative(10.0F), 50.0F), 45.0F, false},
        {"relative above", LastReported(Relative(10.0F), 50.0F), 55.1F, true},
        {"relative below", LastReported(Relative(10.0F), 50.0F), 44.9F, true},
        {"relative from zero, unchanged", LastReported(Relative(10.0F), 0.0F), 0.0F, false},
        {"relative from zero, tiny rise", LastReported(Relative(10.0F), 0.0F), 0.001F, true},
        {"relative from zero, tiny fall", LastReported(Relative(10.0F), 0.0F), -0.001F, true},
        {"relative from negative, unchanged", LastReported(Relative(10.0F), -10.0F), -10.0F, true},
        {"period never reported", ReportedAgo(Periodic(1.0F), kNow), 0.0F, true},
        {"period exactly elapsed", ReportedAgo(Periodic(1.0F), 60), 0.0F, false},
        {"period one second over", ReportedAgo(Periodic(1.0F), 61), 0.0F, true},
        // A float of today's clock is 128 s coarse and would miss these.
        {"half minute, 30 s", ReportedAgo(Periodic(0.5F), 30), 0.0F, false},
        {"half minute, 31 s", ReportedAgo(Periodic(0.5F), 31), 0.0F, true},
        {"tenth of a minute, 6 s", ReportedAgo(Periodic(0.1F), 6), 0.0F, false},
        {"tenth of a minute, 7 s", ReportedAgo(Periodic(0.1F), 7), 0.0F, true},
        {"negative period", ReportedAgo(Periodic(-1.0F), 0), 0.0F, true},
        {"zero period, same second", ReportedAgo(Periodic(0.0F), 0), 0.0F, false},
        {"last report in the future", ReportedAgo(Periodic(1.0F), -600), 0.0F, false},
        {"NaN period", ReportedAgo(Periodic(nan), kNow), 0.0F, false},
        {"infinite period", ReportedAgo(Periodic(inf), kNow), 0.0F, false},
        {"minus infinite period", ReportedAgo(Periodic(-inf), 0), 0.0F, true},
    };
    // The period cases pass the value 0.0 with both bands off, so only the age of the last report
    // can decide them.
    for (const auto& c : cases) {
        EXPECT_EQ(kt9::AoReportDue(c.setting, c.value, kNow), c.due) << c.what;
    }
}

// Ten minutes are 600 s, and 4294967000 + 600 is already past 4294967295, the largest unsigned
// 32-bit value. The current time therefore has to stay 64 bits wide while the stored time is 32
// bits, and must not be read as signed.
TEST(AnalogReportRule, PeriodHoldsPastTheYear2038) {
    Setting s;
    s.periodEnabled = true;
    s.periodMinutes = 10.0F;
    s.lastTime = 4294967000U;  // close to the end of the unsigned 32-bit range
    EXPECT_FALSE(kt9::AoReportDue(s, 0.0F, std::int64_t{4294967000} + 600));
    EXPECT_TRUE(kt9::AoReportDue(s, 0.0F, std::int64_t{4294967000} + 601));
}

// The fourth character becomes 6 and the ninth becomes 1, whatever follows them. Nine characters
// are the shortest id that changes; eight or fewer come back as they are.
TEST(AlternativeId, ReplacesTheFourthAndNinthCharacter) {
    const struct {
        const char* id;
        const char* alt;
    } cases[] = {
        {"012345678901", "012645671901"},
        {"012345678", "012645671"},
        {"01234567", "01234567"},  // too short: used as it is
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kt9::AlternativeId(c.id), c.alt) << c.id;
    }
}

// Members are built in declaration order and destroyed in reverse, so the fake clock exists before
// the device and outlives it.
class AnalogReport : public ::testing::Test {
protected:
    AnalogReport() : clock_(kNow) {}

    TestDevice& Device() { return attached_.device; }
    const auto& Reports() { return attached_.controller->aoReports; }

    FakeClock clock_;
    AttachedDevice attached_;
};

TEST_F(AnalogReport, ReportUpdatesTheSettingAndTellsTheFramework) {
    Device().aoSettings_["SIG"] = LastReported(Absolute(0.5F), 20.0F);
    // An old time that differs from the clock, so that the check below can tell whether the time
    // was written.
    Device().aoSettings_["SIG"].lastTime = 5;
    clock_.Set(kNow + 42);

    // The report carries the signal's own id, not the alternative one passed first.
    EXPECT_TRUE(Device().CheckAOReport("ALT", "SIG", 20.6F));

    const Setting& s = Device().aoSettings_.at("SIG");
    EXPECT_FLOAT_EQ(s.lastValue, 20.6F);
    EXPECT_EQ(s.lastTime, static_cast<std::uint32_t>(kNow + 42));
    ASSERT_EQ(Reports().size(), 1U);
    EXPECT_EQ(Reports()[0].signalId, "SIG");
    EXPECT_FLOAT_EQ(Reports()[0].value, 20.6F);
}

// 20.5 lies exactly on the edge of the band around 20.0. Both stored fields must survive: moving
// lastValue without a report would let slow drift go unnoticed.
TEST_F(AnalogReport, NoReportLeavesTheSettingAlone) {
    Device().aoSettings_["SIG"] = LastReported(Absolute(0.5F), 20.0F);
    Device().aoSettings_["SIG"].lastTime = 5;

    EXPECT_FALSE(Device().CheckAOReport("ALT", "SIG", 20.5F));

    const Setting& s = Device().aoSettings_.at("SIG");
    EXPECT_EQ(s.lastValue, 20.0F);
    EXPECT_EQ(s.lastTime, 5U);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(AnalogReport, DriftIsMeasuredFromTheLastReportedValue) {
    Device().aoSettings_["SIG"] = LastReported(Absolute(0.5F), 20.0F);
    const float values[] = {20.3F, 20.4F, 20.6F, 20.9F, 21.0F, 21.2F};
    const bool reported[] = {false, false, true, false, false, true};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(Device().CheckAOReport("ALT", "SIG", values[i]), reported[i]) << values[i];
    }
}

// A last time of 0 makes the elapsed time the whole clock value, far above 60 s. The first report
// stores the current time, so the next is due only after 61 s.
TEST_F(AnalogReport, PeriodFromLastTimeZeroReportsAtOnceThenWaits) {
    Device().aoSettings_["SIG"] = ReportedAgo(Periodic(1.0F), kNow);

    EXPECT_TRUE(Device().CheckAOReport("ALT", "SIG", 1.0F));
    clock_.Advance(60);
    EXPECT_FALSE(Device().CheckAOReport("ALT", "SIG", 1.0F));
    clock_.Advance(1);
    EXPECT_TRUE(Device().CheckAOReport("ALT", "SIG", 1.0F));
    EXPECT_EQ(Reports().size(), 2U);
}

// The lookup must not create an entry; operator[] on the map would leave an empty setting behind.
TEST_F(AnalogReport, NoSettingsAtAllAddsNothing) {
    EXPECT_FALSE(Device().CheckAOReport("ALT", "SIG", 1.0F));
    EXPECT_TRUE(Device().aoSettings_.empty());
    EXPECT_TRUE(Reports().empty());
}

TEST_F(AnalogReport, NoSettingUnderEitherIdChangesNothing) {
    Device().aoSettings_["OTHER"] = ReportedAgo(Periodic(1.0F), kNow);

    EXPECT_FALSE(Device().CheckAOReport("ALT", "SIG", 1.0F));

    EXPECT_EQ(Device().aoSettings_.size(), 1U);
    EXPECT_TRUE(Reports().empty());
}

// The unchanged time of the ALT entry shows that it is neither used nor updated once the signal
// has a setting of its own.
TEST_F(AnalogReport, OwnSettingWinsOverTheAlternative) {
    Device().aoSettings_["ALT"] = ReportedAgo(Periodic(1.0F), kNow);   // would report
    Device().aoSettings_["SIG"] = LastReported(Absolute(5.0F), 1.0F);  // does not

    EXPECT_FALSE(Device().CheckAOReport("ALT", "SIG", 1.0F));
    EXPECT_EQ(Device().aoSettings_.at("ALT").lastTime, 0U);
}

TEST_F(AnalogReport, AlternativeSettingIsCopiedOnceWithAllItsFields) {
    Setting alt = LastReported(Absolute(0.5F), 20.0F);
    // The period and percentage are filled in while their switches stay off, so the test notices a
    // copy that takes only the enabled criteria.
    alt.periodMinutes = 7.0F;
    alt.pctDelta = 3.0F;
    alt.lastTime = 1234;
    Device().aoSettings_["ALT"] = alt;

    // The copy decides: 20.2 is inside its band, so no report follows.
    EXPECT_FALSE(Device().CheckAOReport("ALT", "SIG", 20.2F));
    ASSERT_EQ(Device().aoSettings_.count("SIG"), 1U);
    const Setting& copy = Device().aoSettings_.at("SIG");
    EXPECT_TRUE(copy.absEnabled);
    EXPECT_EQ(copy.absDelta, 0.5F);
    EXPECT_FALSE(copy.pctEnabled);
    EXPECT_EQ(copy.pctDelta, 3.0F);
    EXPECT_FALSE(copy.periodEnabled);
    EXPECT_EQ(copy.periodMinutes, 7.0F);
    EXPECT_EQ(copy.lastTime, 1234U);
    EXPECT_EQ(copy.lastValue, 20.0F);

    // Later changes of the alternative entry no longer reach the signal.
    Device().aoSettings_["ALT"] = ReportedAgo(Periodic(1.0F), kNow);
    // The changed ALT entry would be due at once with its last time of 0, so staying quiet proves
    // that the signal's own copy decides.
    EXPECT_FALSE(Device().CheckAOReport("ALT", "SIG", 20.2F));

    // 21.0 is past 20.5, so the copy reports and takes the new value and time, while the ALT entry
    // keeps its zeros.
    EXPECT_TRUE(Device().CheckAOReport("ALT", "SIG", 21.0F));
    EXPECT_EQ(Device().aoSettings_.at("ALT").lastValue, 0.0F);
    EXPECT_EQ(Device().aoSettings_.at("ALT").lastTime, 0U);
    ASSERT_EQ(Reports().size(), 1U);
    EXPECT_EQ(Reports()[0].signalId, "SIG");
}

}  // namespace
