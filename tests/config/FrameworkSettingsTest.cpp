/*
 * Checks how the frameworkSetting object is read into the serial line, the slave address, the
 * analog report settings and the level and value maps. A bad member costs just itself: it is
 * reported as one line on stderr, the current value stays, its good neighbours are applied and the
 * call returns false. FrameworkSettingProblems must give the same findings as a list, without a
 * device and without printing. Most tests go through ApplyFrameworkSettings, which hands back both
 * the result and the warnings.
 */
#include "smd/FrameworkSettingsCheck.h"
#include "tests/config/ParseJson.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using kt9::testing::AttachedDevice;
using kt9::testing::ParseJson;
using kt9::testing::TestDevice;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using AoSetting = SMDVDevice::BAOSetting;

// Applies only the framework's part of the settings.
bool ApplyFrameworkSettings(TestDevice& device, const std::string& frameworkSetting,
                            std::string& warnings) {
    // The caller passes the bare value of frameworkSetting, which may be something other than an
    // object, as the NotObject row does with [1].
    const Json::Value settings = ParseJson(R"({"frameworkSetting": )" + frameworkSetting + "}");
    CaptureStderr();
    // The qualified name calls the base version directly, so no mode is read and no map file is
    // searched for.
    const bool clean = device.SPModbus::InitSetting(settings);
    warnings = GetCapturedStderr();
    return clean;
}

// Compares member by member with exact float equality, so expected values must be written as
// floats. A field added to the setting has to be added here too, or differences in it go
// unnoticed.
bool SameSetting(const AoSetting& a, const AoSetting& b) {
    return a.absEnabled == b.absEnabled && a.absDelta == b.absDelta &&
           a.pctEnabled == b.pctEnabled && a.pctDelta == b.pctDelta &&
           a.periodEnabled == b.periodEnabled && a.periodMinutes == b.periodMinutes &&
           a.lastTime == b.lastTime && a.lastValue == b.lastValue;
}

TEST(FrameworkSettings, AppliesTheSerialLine) {
    AttachedDevice attached;
    std::string warnings;
    // Slave 247 is the highest address accepted. The fields not named here, from retries to rs485,
    // are checked below to have kept their starting values.
    EXPECT_TRUE(ApplyFrameworkSettings(attached.device, R"({"line": {
        "port": "/dev/ttyUSB0", "baudRate": 19200, "parity": "E", "dataBits": 7,
        "stopBits": 2, "slave": 247, "responseTimeoutMs": 500}})",
                                       warnings));
    EXPECT_EQ(warnings, "");
    const SMDSPDevice::LineSettings line = attached.device.Line();
    EXPECT_EQ(line.port, "/dev/ttyUSB0");
    EXPECT_EQ(line.baudRate, 19200);
    EXPECT_EQ(line.parity, PARITY_EVEN);
    EXPECT_EQ(line.dataBits, 7);
    EXPECT_EQ(line.stopBits, 2);
    EXPECT_EQ(line.responseTimeoutMs, 500);
    EXPECT_EQ(line.retries, 0);
    EXPECT_FALSE(line.echo);
    EXPECT_EQ(line.rs485.mode, SMDSPDevice::Rs485Mode::Off);
    // The slave address is read from the device itself and is not part of the line settings.
    EXPECT_EQ(attached.device.SlaveAddress(), 247);
}

TEST(FrameworkSettings, AppliesRetriesEchoAndRs485) {
    AttachedDevice attached;
    std::string warnings;
    // Ten retries and a delay of 100 ms are the upper ends of their ranges; 11 and 101 are refused
    // in the table of bad settings.
    EXPECT_TRUE(ApplyFrameworkSettings(attached.device, R"({"line": {"retries": 10, "echo": true,
        "rs485": {"mode": "rts-after-send", "delayBeforeMs": 100, "delayAfterMs": 2}}})",
                                       warnings));
    EXPECT_EQ(warnings, "");
    const SMDSPDevice::LineSettings line = attached.device.Line();
    EXPECT_EQ(line.retries, 10);
    EXPECT_TRUE(line.echo);
    EXPECT_EQ(line.rs485.mode, SMDSPDevice::Rs485Mode::RtsAfterSend);
    EXPECT_EQ(line.rs485.delayBeforeMs, 100);
    EXPECT_EQ(line.rs485.delayAfterMs, 2);

    // A later object without a mode keeps the mode and changes only what it names.
    EXPECT_TRUE(ApplyFrameworkSettings(attached.device,
                                       R"({"line": {"rs485": {"delayAfterMs": 0}}})", warnings));
    EXPECT_EQ(attached.device.Line().rs485.mode, SMDSPDevice::Rs485Mode::RtsAfterSend);
    EXPECT_EQ(attached.device.Line().rs485.delayAfterMs, 0);
    // The upper-case text shows that the mode is matched without regard to letter case.
    EXPECT_TRUE(ApplyFrameworkSettings(attached.device, R"({"line": {"rs485": {"mode": "OFF"}}})",
                                       warnings));
    EXPECT_EQ(attached.device.Line().rs485.mode, SMDSPDevice::Rs485Mode::Off);
}

TEST(FrameworkSettings, ParityTakesLettersAndWordsInAnyCase) {
    const std::pair<const char*, EnumParity> cases[] = {
        {"n", PARITY_NONE},    {"e", PARITY_EVEN},    {"o", PARITY_ODD},
        {"none", PARITY_NONE}, {"Even", PARITY_EVEN}, {"ODD", PARITY_ODD},
        {"N", PARITY_NONE},    {"E", PARITY_EVEN},    {"O", PARITY_ODD},
    };
    // A new device per spelling keeps the parity set by one row from hiding a failure in the next.
    for (const auto& [text, parity] : cases) {
        AttachedDevice attached;
        // Start from another parity, so that a reader that ignores the text fails.
        attached.device.SPModbus::InitSetting(
            ParseJson(std::string(R"({"frameworkSetting": {"line": {"parity": ")") +
                      (parity == PARITY_ODD ? "E" : "O") + "\"}}}"));
        // The device now holds even parity if odd is expected, and odd parity otherwise.
        std::string warnings;
        EXPECT_TRUE(ApplyFrameworkSettings(
            attached.device, std::string(R"({"line": {"parity": ")") + text + "\"}}", warnings))
            << text;
        EXPECT_EQ(warnings, "") << text;
        EXPECT_EQ(attached.device.Line().parity, parity) << text;
    }
}

TEST(FrameworkSettings, WithoutFrameworkSettingsNothingChanges) {
    // The last text makes the whole document null, which must be accepted like an empty object.
    for (const char* text : {"{}", R"({"appSetting": {"b_mode": 5}})", "null"}) {
        AttachedDevice attached;
        CaptureStderr();
        EXPECT_TRUE(attached.device.SPModbus::InitSetting(ParseJson(text))) << text;
        EXPECT_EQ(GetCapturedStderr(), "") << text;
        // 9600 baud and slave 1 are the values a device starts with.
        EXPECT_EQ(attached.device.Line().baudRate, 9600);
        EXPECT_EQ(attached.device.SlaveAddress(), 1);
    }
}

// One settings value with a single defect. Both parameterised tests below count on exactly one
// problem per row, so a row with two would fail in each.
struct BadCase {
    const char* name;
    // The complete value of frameworkSetting, not just the bad member.
    const char* frameworkSetting;
    // Written without the line end, because the check returns its findings without one; the device
    // test adds it.
    const char* warning;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

// The ending names the current parity, which is N on a new device. The other wordings follow the
// same pattern: what was expected, then the value kept.
constexpr const char* kParityProblem =
    R"(frameworkSetting.line.parity: expected "N", "E" or "O", or "none", "even" or "odd", )"
    "keeping N";

// The rows of both suites, Line and Sections, run through both tests of this fixture.
class BadFrameworkSetting : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadFrameworkSetting, IsReportedAndTheCurrentValueKept) {
    const BadCase& c = GetParam();
    AttachedDevice attached;
    std::string warnings;
    EXPECT_FALSE(ApplyFrameworkSettings(attached.device, c.frameworkSetting, warnings));
    // Comparing the whole text also proves that nothing else was reported.
    EXPECT_EQ(warnings, std::string(c.warning) + "\n");

    // From here on the full starting state is checked, whatever the row touched, so a bad value
    // that leaks into another field is caught as well.
    const SMDSPDevice::LineSettings line = attached.device.Line();
    EXPECT_EQ(line.port, "");
    EXPECT_EQ(line.baudRate, 9600);
    EXPECT_EQ(line.parity, PARITY_NONE);
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.stopBits, 1);
    EXPECT_EQ(line.responseTimeoutMs, 1000);
    EXPECT_EQ(line.retries, 0);
    EXPECT_FALSE(line.echo);
    EXPECT_EQ(line.rs485.mode, SMDSPDevice::Rs485Mode::Off);
    EXPECT_EQ(line.rs485.delayBeforeMs, 0);
    EXPECT_EQ(line.rs485.delayAfterMs, 0);
    EXPECT_EQ(attached.device.SlaveAddress(), 1);
    // Bad entries must not leave a trace: LevelAsText, for example, reports "keeping 0" for k, yet
    // no k with the value 0 may be added to the map.
    EXPECT_TRUE(attached.device.aoSettings_.empty());
    EXPECT_TRUE(attached.device.levelMap_.empty());
    EXPECT_TRUE(attached.device.valueMap_.empty());
}

// The host's check sees exactly what the device's settings would report.
TEST_P(BadFrameworkSetting, IsListedByTheCheckWithoutPrinting) {
    const BadCase& c = GetParam();
    const Json::Value settings =
        ParseJson(R"({"frameworkSetting": )" + std::string(c.frameworkSetting) + "}");
    // Capturing around the call is what proves that the check stays silent.
    CaptureStderr();
    const std::vector<smd::SettingsProblem> problems = smd::FrameworkSettingProblems(settings);
    EXPECT_EQ(GetCapturedStderr(), "");
    // Stops the test here if the list is empty, since the next line reads the first element.
    ASSERT_EQ(problems.size(), 1U);
    // Path and problem joined by a colon and a space give the device's warning word for word.
    EXPECT_EQ(problems[0].path + ": " + problems[0].problem, c.warning);
}

// Numeric rows sit mostly just outside a range, such as 0 and 248 for slaves 1 to 247. Types are
// strict, unlike for b_mode: the text "19200", the fraction 1.5 and the value true are not taken
// as integers. A misspelt member such as baud is reported rather than skipped, so a typing error
// cannot pass unnoticed.
INSTANTIATE_TEST_SUITE_P(
    Line, BadFrameworkSetting,
    ::testing::Values(
        BadCase{"BaudAsText", R"({"line": {"baudRate": "19200"}})",
                "frameworkSetting.line.baudRate: expected an integer from 1 to 2147483647, "
                "keeping 9600"},
        BadCase{"BaudZero", R"({"line": {"baudRate": 0}})",
                "frameworkSetting.line.baudRate: expected an integer from 1 to 2147483647, "
                "keeping 9600"},
        BadCase{"SlaveZero", R"({"line": {"slave": 0}})",
                "frameworkSetting.line.slave: expected an integer from 1 to 247, keeping 1"},
        BadCase{"SlaveTooHigh", R"({"line": {"slave": 248}})",
                "frameworkSetting.line.slave: expected an integer from 1 to 247, keeping 1"},
        BadCase{"SlaveFraction", R"({"line": {"slave": 1.5}})",
                "frameworkSetting.line.slave: expected an integer from 1 to 247, keeping 1"},
        BadCase{"DataBits", R"({"line": {"dataBits": 9}})",
                "frameworkSetting.line.dataBits: expected an integer from 5 to 8, keeping 8"},
        BadCase{"StopBits", R"({"line": {"stopBits": true}})",
                "frameworkSetting.line.stopBits: expected an integer from 1 to 2, keeping 1"},
        BadCase{"Timeout", R"({"line": {"responseTimeoutMs": -1}})",
                "frameworkSetting.line.responseTimeoutMs: expected an integer from 1 to "
                "2147483647, keeping 1000"},
        BadCase{"ParityLetter", R"({"line": {"parity": "X"}})", kParityProblem},
        BadCase{"ParityNumber", R"({"line": {"parity": 2}})", kParityProblem},
        BadCase{"ParityPrefix", R"({"line": {"parity": "ev"}})", kParityProblem},
        BadCase{"RetriesNegative", R"({"line": {"retries": -1}})",
                "frameworkSetting.line.retries: expected an integer from 0 to 10, keeping 0"},
        BadCase{"RetriesTooMany", R"({"line": {"retries": 11}})",
                "frameworkSetting.line.retries: expected an integer from 0 to 10, keeping 0"},
        BadCase{"EchoAsText", R"({"line": {"echo": "yes"}})",
                "frameworkSetting.line.echo: expected true or false, keeping false"},
        BadCase{"Rs485NotObject", R"({"line": {"rs485": "rts-on-send"}})",
                "frameworkSetting.line.rs485: expected an object, ignored"},
        BadCase{"Rs485Mode", R"({"line": {"rs485": {"mode": "rts"}}})",
                R"(frameworkSetting.line.rs485.mode: expected "off", "rts-on-send" or )"
                R"("rts-after-send", keeping off)"},
        BadCase{"Rs485DelayTooLong", R"({"line": {"rs485": {"delayBeforeMs": 101}}})",
                "frameworkSetting.line.rs485.delayBeforeMs: expected an integer from 0 to 100, "
                "keeping 0"},
        BadCase{"Rs485DelayNegative", R"({"line": {"rs485": {"delayAfterMs": -5}}})",
                "frameworkSetting.line.rs485.delayAfterMs: expected an integer from 0 to 100, "
                "keeping 0"},
        BadCase{"Rs485UnknownMember", R"({"line": {"rs485": {"delay": 1}}})",
                "frameworkSetting.line.rs485.delay: unknown setting, ignored"},
        BadCase{"PortNumber", R"({"line": {"port": 1}})",
                R"(frameworkSetting.line.port: expected a text, keeping "")"},
        BadCase{"UnknownLineMember", R"({"line": {"baud": 19200}})",
                "frameworkSetting.line.baud: unknown setting, ignored"},
        BadCase{"LineNotObject", R"({"line": "/dev/ttyS1"})",
                "frameworkSetting.line: expected an object, ignored"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// These rows cover the levels above and beside the line. 1e39 is a valid JSON number and fits a
// double, but it exceeds the largest float, about 3.4e38, so it is refused instead of becoming
// infinity. For a map key that does not exist yet, the value reported as kept is 0.
INSTANTIATE_TEST_SUITE_P(
    Sections, BadFrameworkSetting,
    ::testing::Values(
        BadCase{"NotObject", "[1]", "frameworkSetting: expected an object, ignored"},
        BadCase{"UnknownSection", R"({"lines": {}})",
                "frameworkSetting.lines: unknown setting, ignored"},
        BadCase{"AoSettingNotObject", R"({"aoSetting": []})",
                "frameworkSetting.aoSetting: expected an object, ignored"},
        BadCase{"AoEntryNotObject", R"({"aoSetting": {"011100010001": true}})",
                "frameworkSetting.aoSetting.011100010001: expected an object, ignored"},
        BadCase{"LevelAsText", R"({"levelMap": {"k": "2"}})",
                "frameworkSetting.levelMap.k: expected an integer from -2147483648 to "
                "2147483647, keeping 0"},
        BadCase{"ValueBeyondFloat", R"({"valueMap": {"k": 1e39}})",
                "frameworkSetting.valueMap.k: expected a number, keeping 0"},
        BadCase{"ValueMapNotObject", R"({"valueMap": 3})",
                "frameworkSetting.valueMap: expected an object, ignored"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

TEST(FrameworkSettings, GoodValuesBesideABadOneAreApplied) {
    AttachedDevice attached;
    std::string warnings;
    // Slave 300 is refused, while the baud rate in the same object and the level in another
    // section take effect. The settings are therefore not applied as one unit, and a false result
    // does not mean that nothing changed.
    EXPECT_FALSE(ApplyFrameworkSettings(
        attached.device, R"({"line": {"slave": 300, "baudRate": 4800}, "levelMap": {"a": 3}})",
        warnings));
    EXPECT_EQ(warnings,
              "frameworkSetting.line.slave: expected an integer from 1 to 247, keeping 1\n");
    EXPECT_EQ(attached.device.Line().baudRate, 4800);
    EXPECT_EQ(attached.device.levelMap_.at("a"), 3);
}

// The findings come sorted by member name, because JsonCpp keeps object members in key order:
// retires is listed before slave although the text has it last in the line object. The valid
// baudRate and parity do not appear.
TEST(FrameworkSettings, TheCheckListsEveryProblemInTheReadersOrder) {
    const Json::Value settings = ParseJson(R"({"frameworkSetting": {
        "line": {"slave": 300, "baudRate": 4800, "parity": "even", "retires": 2},
        "valueMap": {"a": "x"}, "zone": 1}})");
    const std::vector<smd::SettingsProblem> problems = smd::FrameworkSettingProblems(settings);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"frameworkSetting.line.retires", "unknown setting, ignored"},
        {"frameworkSetting.line.slave", "expected an integer from 1 to 247, keeping 1"},
        {"frameworkSetting.valueMap.a", "expected a number, keeping 0"},
        {"frameworkSetting.zone", "unknown setting, ignored"},
    };
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(problems.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(problems[i].path, expected[i].first);
        EXPECT_EQ(problems[i].problem, expected[i].second);
    }
    // Missing settings, a null document and a valid section all have to give an empty list.
    for (const char* clean : {"{}", "null", R"({"frameworkSetting": {"line": {"slave": 2}}})"}) {
        EXPECT_TRUE(smd::FrameworkSettingProblems(ParseJson(clean)).empty()) << clean;
    }
}

TEST(FrameworkSettings, FillsTheAnalogReportSettings) {
    AttachedDevice attached;
    std::string warnings;
    // The first entry sets all eight fields; lastTime is the largest unsigned 32-bit value and
    // would not fit a signed int. The second sets two.
    EXPECT_TRUE(ApplyFrameworkSettings(attached.device, R"({"aoSetting": {
        "011100010001": {"absEnabled": true, "absDelta": 0.5, "pctEnabled": true,
                         "pctDelta": 10, "periodEnabled": true, "periodMinutes": 5,
                         "lastTime": 4294967295, "lastValue": -20.5},
        "011600011001": {"periodEnabled": true, "periodMinutes": 15}}})",
                                       warnings));
    EXPECT_EQ(warnings, "");
    const AoSetting full{true, 0.5F, true, 10.0F, true, 5.0F, 4294967295U, -20.5F};
    // Fields that the entry leaves out stay false or zero.
    const AoSetting partial{false, 0.0F, false, 0.0F, true, 15.0F, 0U, 0.0F};
    ASSERT_EQ(attached.device.aoSettings_.size(), 2U);
    EXPECT_TRUE(SameSetting(attached.device.aoSettings_.at("011100010001"), full));
    EXPECT_TRUE(SameSetting(attached.device.aoSettings_.at("011600011001"), partial));
}

TEST(FrameworkSettings, ALaterSettingKeepsTheFieldsItLeavesOutOrGetsWrong) {
    AttachedDevice attached;
    // The existing entry has non-zero values, so that keeping a field can be told apart from
    // resetting it.
    attached.device.aoSettings_["X"] = AoSetting{true, 1.0F, false, 0.0F, false, 0.0F, 100U, 7.0F};
    std::string warnings;
    // Of the five members just pctEnabled is good. The text "2" is not a number, 0 is not a
    // boolean, -1 is below the range of lastTime, and rate is unknown.
    EXPECT_FALSE(ApplyFrameworkSettings(
        attached.device,
        R"({"aoSetting": {"X": {"absDelta": "2", "absEnabled": 0, "lastTime": -1,
                                "pctEnabled": true, "rate": 1}}})",
        warnings));
    // The kept values are those of the existing entry, 1, true and 100, and not the defaults of a
    // new one. The lines follow the key order, not the order in the text.
    EXPECT_EQ(warnings,
              "frameworkSetting.aoSetting.X.absDelta: expected a number, keeping 1\n"
              "frameworkSetting.aoSetting.X.absEnabled: expected true or false, keeping true\n"
              "frameworkSetting.aoSetting.X.lastTime: expected an integer from 0 to 4294967295, "
              "keeping 100\n"
              "frameworkSetting.aoSetting.X.rate: unknown setting, ignored\n");
    // Differs from the starting entry in the third field alone, pctEnabled, which went from false
    // to true.
    const AoSetting expected{true, 1.0F, true, 0.0F, false, 0.0F, 100U, 7.0F};
    EXPECT_TRUE(SameSetting(attached.device.aoSettings_.at("X"), expected));
}

TEST(FrameworkSettings, FillsTheLevelAndValueMaps) {
    AttachedDevice attached;
    // An entry from before the call, to show that reading the settings merges into the map and
    // does not replace it.
    attached.device.levelMap_["old"] = 1;
    std::string warnings;
    EXPECT_TRUE(ApplyFrameworkSettings(
        attached.device, R"({"levelMap": {"a": 2, "b": -1}, "valueMap": {"a": 25.3, "b": 0}})",
        warnings));
    EXPECT_EQ(warnings, "");
    const std::map<std::string, int> levels{{"a", 2}, {"b", -1}, {"old", 1}};
    // The JSON number 25.3 must end up as the same float as the literal, since the maps are
    // compared exactly. The integer 0 is accepted as a number too.
    const std::map<std::string, float> values{{"a", 25.3F}, {"b", 0.0F}};
    EXPECT_EQ(attached.device.levelMap_, levels);
    EXPECT_EQ(attached.device.valueMap_, values);
}

}  // namespace
