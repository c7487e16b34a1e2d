/*
 * Checks how a device takes its settings: first the mode from appSetting.b_mode, then in mode 1 a
 * signal map file, and last the framework settings. Printed output is compared exactly, so the
 * logs also prove which branch ran and in what order. The map file is looked up through relative
 * paths, so what lies in the working directory decides the result, and tests that reach the lookup
 * create a ScratchDir first. The slave address serves as the marker for the last step: 1 before
 * it, 7 after it.
 */
#include "config/SignalMapCandidates.h"
#include "tests/config/ParseJson.h"
#include "tests/config/ScratchDir.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <boost/property_tree/ini_parser.hpp>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using kt9::testing::AttachedDevice;
using kt9::testing::ParseJson;
using kt9::testing::ScratchDir;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Framework settings that mark whether SPModbus::InitSetting ran.
const char* const kSlaveSeven = R"("frameworkSetting": {"line": {"slave": 7}})";

// Expected output in mode 1 when no candidate exists: the file name after the colon is empty, and
// InitSetting still goes on to the framework settings and returns true.
const char* const kNoMapFile =
    "data_id:12 model:kt9_rs b ini not found\nparse ini/yaml filename:\n";

// One row of the mode table. The name becomes part of the test name, so it must be unique and hold
// nothing but letters, digits and underscores.
struct ModeCase {
    const char* name;
    // A non-empty value must end with a comma, because kSlaveSeven is pasted straight after it.
    const char* appPart;  // members placed before the framework settings
    int mode;
    // The whole of stdout, not an excerpt, so a new print on one of these paths breaks the row.
    const char* log;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// ModeCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class ModeSetting : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeSetting, SetsTheModeLogsAndAppliesTheFrameworkSettings) {
    const ModeCase& c = GetParam();
    ScratchDir scratch;
    AttachedDevice attached;
    // For Number5 this gives {"appSetting": {"b_mode": 5},"frameworkSetting": {"line": {"slave":
    // 7}}}.
    const Json::Value settings = ParseJson(std::string("{") + c.appPart + kSlaveSeven + "}");

    // GoogleTest allows one stdout capture at a time, so each capture has to be ended by
    // GetCapturedStdout before the next begins.
    CaptureStdout();
    const bool applied = attached.device.InitSetting(settings);
    EXPECT_EQ(GetCapturedStdout(), c.log);

    EXPECT_TRUE(applied);
    EXPECT_EQ(attached.device.b_mode_, c.mode);
    EXPECT_EQ(attached.device.slave_, 7);
}

// A present mode is read as text with a leading integer: "3x" gives 3, " -2" gives -2, and text
// without leading digits, such as "x3" or the word true, gives 0. A missing or null mode, or an
// appSetting that is not an object, leaves the mode at 1 and prints no b_mode_ line. ExplicitOne
// differs from those rows in just that line.
INSTANTIATE_TEST_SUITE_P(
    Forms, ModeSetting,
    ::testing::Values(
        ModeCase{"Text5", R"("appSetting": {"b_mode": "5"},)", 5, "InitSetting 12 b_mode_:5\n"},
        ModeCase{"Number5", R"("appSetting": {"b_mode": 5},)", 5, "InitSetting 12 b_mode_:5\n"},
        ModeCase{"Real5", R"("appSetting": {"b_mode": 5.0},)", 5, "InitSetting 12 b_mode_:5\n"},
        ModeCase{"LeadingDigits3x", R"("appSetting": {"b_mode": "3x"},)", 3,
                 "InitSetting 12 b_mode_:3\nhere 1\n"},
        ModeCase{"Signed", R"("appSetting": {"b_mode": " -2"},)", -2,
                 "InitSetting 12 b_mode_:-2\n"},
        ModeCase{"NoLeadingDigitX3", R"("appSetting": {"b_mode": "x3"},)", 0,
                 "InitSetting 12 b_mode_:0\n"},
        ModeCase{"EmptyText", R"("appSetting": {"b_mode": ""},)", 0, "InitSetting 12 b_mode_:0\n"},
        ModeCase{"Letters", R"("appSetting": {"b_mode": "abc"},)", 0, "InitSetting 12 b_mode_:0\n"},
        ModeCase{"Boolean", R"("appSetting": {"b_mode": true},)", 0, "InitSetting 12 b_mode_:0\n"},
        ModeCase{"ExplicitOne", R"("appSetting": {"b_mode": "1"},)", 1,
                 "InitSetting 12 b_mode_:1\ndata_id:12 model:kt9_rs b ini not found\n"
                 "parse ini/yaml filename:\n"},
        ModeCase{"ModeMissing", R"("appSetting": {},)", 1, kNoMapFile},
        ModeCase{"ModeNull", R"("appSetting": {"b_mode": null},)", 1, kNoMapFile},
        ModeCase{"AppSettingMissing", "", 1, kNoMapFile},
        ModeCase{"AppSettingNull", R"("appSetting": null,)", 1, kNoMapFile},
        ModeCase{"AppSettingArray", R"("appSetting": [{"b_mode": 5}],)", 1, kNoMapFile},
        ModeCase{"AppSettingText", R"("appSetting": "b_mode=5",)", 1, kNoMapFile},
        ModeCase{"ModeAtTopLevel", R"("b_mode": 5,)", 1, kNoMapFile}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

TEST(DeviceSettings, WritesTheDataIdIntoTheRecordLittleEndian) {
    ScratchDir scratch;
    // Four different bytes make a swapped order visible. In decimal the value is 16909060, which
    // is what the log prints.
    AttachedDevice attached(0x01020304U);
    CaptureStdout();
    // Mode 0 keeps the output to one line, since no map file is searched for.
    attached.device.InitSetting(ParseJson(R"({"appSetting": {"b_mode": 0}})"));
    EXPECT_EQ(GetCapturedStdout(), "InitSetting 16909060 b_mode_:0\n");

    unsigned char bytes[4] = {};
    // Copying the raw start of the record checks the order in memory, which comparing an integer
    // field would not show.
    std::memcpy(bytes, &attached.device.data_, sizeof bytes);
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[1], 0x03);
    EXPECT_EQ(bytes[2], 0x02);
    EXPECT_EQ(bytes[3], 0x01);
}

TEST(DeviceSettings, KeepsTheModeOfAnEarlierCall) {
    ScratchDir scratch;
    AttachedDevice attached;
    CaptureStdout();
    attached.device.InitSetting(ParseJson(R"({"appSetting": {"b_mode": 4}})"));
    // This call names no mode, so the 4 from the first call stays and no second mode line is
    // printed. A fall back to 1 would show up as the messages of the map file search.
    attached.device.InitSetting(ParseJson(R"({"appSetting": {}})"));
    EXPECT_EQ(GetCapturedStdout(), "InitSetting 12 b_mode_:4\n");
    EXPECT_EQ(attached.device.b_mode_, 4);
}

TEST(DeviceSettings, ModeWithoutTextFailsBeforeTheFrameworkSettings) {
    ScratchDir scratch;
    AttachedDevice attached;
    const Json::Value settings =
        ParseJson(std::string(R"({"appSetting": {"b_mode": [5]},)") + kSlaveSeven + "}");
    // JsonCpp cannot turn an array into text and throws. The exception leaves InitSetting before
    // the mode is stored and before the framework settings run, so both values below are still the
    // starting ones.
    EXPECT_THROW(attached.device.InitSetting(settings), Json::LogicError);
    EXPECT_EQ(attached.device.b_mode_, 1);
    EXPECT_EQ(attached.device.slave_, 1);
}

// Directory weighs more than name, and name more than extension.
TEST(SignalMapCandidates, DataIdBeforeTypeYamlBeforeIniIniBeforeVarnok) {
    const std::vector<std::string> expected{
        "./ini/12.yaml",
        "./ini/12.ini",
        "./ini/kt9_rs.yaml",
        "./ini/kt9_rs.ini",
        "./ini/varnok/12.yaml",
        "./ini/varnok/12.ini",
        "./ini/varnok/kt9_rs.yaml",
        "./ini/varnok/kt9_rs.ini",
    };
    EXPECT_EQ(kt9::SignalMapCandidates(12, "kt9_rs"), expected);
    EXPECT_EQ(kt9::SignalMapCandidates(0, "kt9_rs").front(), "./ini/0.yaml");
    // The largest 32-bit id must be printed as unsigned; as a signed number it would read -1.
    EXPECT_EQ(kt9::SignalMapCandidates(4294967295U, "x")[1], "./ini/4294967295.ini");
}

TEST(SignalMapCandidates, TheFirstExistingCandidateIsChosen) {
    struct Case {
        std::vector<const char*> existing;
        const char* chosen;
    };
    // The first four rows each set a preferred file against one that would win if a weaker
    // criterion came first, such as 12.ini against kt9_rs.yaml. The row with 13.yaml holds near
    // misses: another id, another letter case and the wrong directory. It relies on a file system
    // that tells upper from lower case.
    const Case cases[] = {
        {{"./ini/12.ini", "./ini/kt9_rs.yaml"}, "./ini/12.ini"},
        {{"./ini/12.ini", "./ini/12.yaml"}, "./ini/12.yaml"},
        {{"./ini/kt9_rs.ini", "./ini/varnok/12.yaml"}, "./ini/kt9_rs.ini"},
        {{"./ini/varnok/12.ini", "./ini/varnok/kt9_rs.yaml"}, "./ini/varnok/12.ini"},
        {{"./ini/varnok/kt9_rs.ini"}, "./ini/varnok/kt9_rs.ini"},
        {{"./ini/13.yaml", "./ini/KT9_RS.yaml", "./kt9_rs.yaml"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // A new directory for each row keeps files of earlier rows from being found as candidates.
        ScratchDir scratch;
        for (const char* path : c.existing) {
            // Empty files are enough, because the choice depends on existence and not on content.
            ScratchDir::Write(path, "");
        }
        EXPECT_EQ(kt9::FindSignalMapFile(12, "kt9_rs"), c.chosen);
    }
}

TEST(DeviceSettings, ModeOneLoadsTheChosenFileAndThenTheFrameworkSettings) {
    ScratchDir scratch;
    // This is the last of the eight candidates, so it is reached after the other seven are found
    // missing. The value "1,t" splits at the comma into id 1 and name t. The log below shows the
    // alarms handled before the analog signals, although the file lists AI first.
    ScratchDir::Write("ini/varnok/kt9_rs.ini", "[AI]\nT=1,t\n[ALARM]\nA=2\n");
    AttachedDevice attached;
    CaptureStdout();
    EXPECT_TRUE(attached.device.InitSetting(ParseJson(std::string("{") + kSlaveSeven + "}")));
    EXPECT_EQ(GetCapturedStdout(),
              "parse ini/yaml filename:./ini/varnok/kt9_rs.ini\n"
              "alarmSignalIdMap_ A : 2\n"
              "AI 12\n"
              "first:T second:1 name:t\n");
    EXPECT_EQ(attached.device.alarmSignalIdMap_.at("A"), "2");
    EXPECT_EQ(attached.device.slave_, 7);
}

TEST(DeviceSettings, AnUnreadableChosenFileFailsAndNoLaterCandidateIsTried) {
    ScratchDir scratch;
    // Exists but cannot be read as a file, even by root.
    std::filesystem::create_directories("ini/12.ini");
    // A readable file of lower priority. If loading fell back to it, the analog map would hold T
    // and the check for an empty map would fail.
    ScratchDir::Write("ini/kt9_rs.yaml", "AI:\n  T: 1,t\n");
    AttachedDevice attached;
    CaptureStdout();
    EXPECT_THROW(attached.device.InitSetting(ParseJson(std::string("{") + kSlaveSeven + "}")),
                 boost::property_tree::ini_parser_error);
    // The name is printed before parsing, so it appears even though the parse throws.
    EXPECT_EQ(GetCapturedStdout(), "parse ini/yaml filename:./ini/12.ini\n");
    EXPECT_TRUE(attached.device.analogSignalMap_.empty());
    EXPECT_EQ(attached.device.slave_, 1);
}

}  // namespace
