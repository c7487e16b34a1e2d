/*
 * Plants faulty settings and signal map files in a scratch directory and compares the texts that
 * the configuration check reports. A ScratchDir object has to exist before files are written,
 * because the paths are relative to it. CheckSettingsFile writes the settings, parses the same
 * text and passes both the value and the file name to CheckConfig; CheckMode1 first plants map
 * files and then goes the same way. The parameterised tests compare the entire list, so an extra,
 * missing or reordered problem fails them.
 */
#include "tests/config/ParseJson.h"
#include "tests/config/ScratchDir.h"
#include "tools/host/ConfigCheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using kt9::host::ConfigProblem;
using kt9::testing::ParseJson;
using kt9::testing::ScratchDir;

// FrameworkSettingProblems returns structured problems, while CheckConfig's report already holds
// text; this turns the former into the same wording.
std::vector<std::string> Texts(const std::vector<ConfigProblem>& problems) {
    std::vector<std::string> texts;
    texts.reserve(problems.size());
    for (const auto& problem : problems) {
        texts.push_back(kt9::host::ProblemText(problem));
    }
    return texts;
}

// Writes the settings to "s.json" in the scratch directory and checks them
// with "." as the configuration directory.
std::vector<std::string> CheckSettingsFile(const std::string& settings) {
    // Writing the file matters although the parsed value is passed too: repeated keys are gone
    // after parsing, and the check finds them in the file.
    ScratchDir::Write("s.json", settings);
    // The number 12 and the name "kt9_rs" become the base names of the signal map files searched
    // for, as in kNoMap.
    return kt9::host::CheckConfig(ParseJson(settings), "s.json", ".", 12, "kt9_rs").problems;
}

TEST(FrameworkSettingProblems, NameTheFileTheKeyAndTheReason) {
    // "prot" is an unknown key and 300 lies outside 1 to 247, while "even" is accepted, so two
    // problems are expected.
    const Json::Value settings = ParseJson(R"({"appSetting": {"b_mode": 5},
        "frameworkSetting": {"line": {"slave": 300, "parity": "even", "prot": "/dev/ttyS0"}}})");
    const std::vector<std::string> expected{
        "site.json: frameworkSetting.line.prot: unknown setting, ignored",
        "site.json: frameworkSetting.line.slave: expected an integer from 1 to 247, keeping 1",
    };
    EXPECT_EQ(Texts(kt9::host::FrameworkSettingProblems(settings, "site.json")), expected);
    EXPECT_TRUE(kt9::host::FrameworkSettingProblems(
                    ParseJson(R"({"frameworkSetting": {"line": {"parity": "odd"}}})"), "a.json")
                    .empty());
}

TEST(CheckConfig, ReportsFrameworkSettingProblemsInEveryMode) {
    for (const char* mode : {"0", "1", "3", "5"}) {
        const Json::Value settings = ParseJson(
            std::string(R"({"appSetting": {"b_mode": )") + mode +
            R"(}, "thresholdSetting": {}, "frameworkSetting": {"line": {"retries": -1}}})");
        const auto report = kt9::host::CheckConfig(settings, "site.json", ".", 12, "kt9_rs");
        const std::string expected =
            "site.json: frameworkSetting.line.retries: expected an integer from 0 to 10, keeping 0";
        // Counts the one text instead of comparing the list, as other problems, such as an absent
        // signal map in mode 1, may stand beside it.
        EXPECT_EQ(std::count(report.problems.begin(), report.problems.end(), expected), 1)
            << "mode " << mode;
    }
}

// The command line's overrides replace a "frameworkSetting" that is no
// object; the check still reports what the file holds.
TEST(CheckConfig, ReportsTheFrameworkSettingAsTheFileHoldsIt) {
    const ScratchDir scratch;
    // Mode 0 needs no signal map, so the list below holds nothing about an absent map file.
    ScratchDir::Write("s.json", R"({"appSetting": {"b_mode": 0}, "frameworkSetting": [1]})");
    // The value passed in has a sound "frameworkSetting", so the problem expected below can come
    // only from what the file holds.
    const Json::Value overridden =
        ParseJson(R"({"appSetting": {"b_mode": 0}, "frameworkSetting": {"line": {"slave": 2}}})");
    EXPECT_EQ(kt9::host::CheckConfig(overridden, "s.json", ".", 12, "kt9_rs").problems,
              std::vector<std::string>{"s.json: frameworkSetting: expected an object, ignored"});
}

// One settings file with its expected outcome; an empty `problems` means the check must find
// nothing.
struct SettingsCase {
    const char* name;
    std::string settings;               // the whole file
    std::vector<std::string> problems;  // exactly these, in this order
};

// Names the case in gtest's messages instead of dumping its fields.
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

// A mode-5 file with one item "a" on "1#回风温度" whose fields are `fields`.
std::string ItemFile(const std::string& fields) {
    // `fields` is spliced in as bare members, separated by commas and without braces. SignalName
    // and ID are filled in, so a problem found comes from `fields`.
    return R"({"appSetting": {"b_mode": 5}, "thresholdSetting": {"a": {
        "SignalName": "1#回风温度", "ID": "011700010", )" +
           fields + "}}}";
}

// Follows a file and key path. The part in brackets is the message of the exception jsoncpp throws
// when an array or object is converted to text.
const std::string kFails =
    ": has no text: the device's settings fail here "
    "(Type is not convertible to string)";

// Names the candidates with the device number before the name, .yaml before .ini, and ./ini before
// its varnok folder. A change to the names or their order in the check has to be repeated here.
const std::string kNoMap =
    ".: no signal map file (tried ./ini/12.yaml, ./ini/12.ini, ./ini/kt9_rs.yaml, "
    "./ini/kt9_rs.ini, ./ini/varnok/12.yaml, ./ini/varnok/12.ini, ./ini/varnok/kt9_rs.yaml, "
    "./ini/varnok/kt9_rs.ini): nothing is reported";

// Shared by the three suites below: limits in mode 5, alarm ids in mode 3, and faults of the file
// as a whole.
class PlantedSettingsProblem : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(PlantedSettingsProblem, IsReportedWithFileAndKeyPath) {
    // The scratch directory holds no signal map, so kNoMap appears when the mode that takes effect
    // needs one, as mode 1 does.
    const ScratchDir scratch;
    EXPECT_EQ(CheckSettingsFile(GetParam().settings), GetParam().problems);
}

// Text is accepted where it converts in full: " 30" and level "255" are sound, and 0 and 255 are
// the ends of the level range. Otherwise the problem tells what the device makes of the value:
// "abc" becomes 0, "30.5abc" becomes 30.5, level "2.9" becomes 2, and 1e39 exceeds the float
// maximum of about 3.4e38 and becomes infinity. A NaN recover value converts too, but no ordered
// comparison with it is true, so a raised limit could not clear.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, PlantedSettingsProblem,
    ::testing::Values(
        SettingsCase{"Sound",
                     ItemFile(R"("UpValue": " 30", "UpReconverValue": 28.5,
                                          "UpAlarmLevel": "255", "LowValue": -5,
                                          "LowReconverValue": "0", "LowAlarmLevel": 0)"),
                     {}},
        SettingsCase{"ValueNotANumber",
                     ItemFile(R"("UpValue": "abc", "UpReconverValue": 28, "UpAlarmLevel": 2)"),
                     {R"(s.json: thresholdSetting.a.UpValue: "abc" is not a number: )"
                      "the device reads it as 0"}},
        SettingsCase{"ValueWithTrailingText",
                     ItemFile(R"("UpValue": "30.5abc", "UpReconverValue": 28, "UpAlarmLevel": 2)"),
                     {R"(s.json: thresholdSetting.a.UpValue: "30.5abc" is not a number: )"
                      "the device reads it as 30.5"}},
        SettingsCase{"RecoverBoolean",
                     ItemFile(R"("LowValue": 10, "LowReconverValue": true, "LowAlarmLevel": 2)"),
                     {R"(s.json: thresholdSetting.a.LowReconverValue: "true" is not a number: )"
                      "the device reads it as 0"}},
        SettingsCase{"RecoverNaN",
                     ItemFile(R"("UpValue": 30, "UpReconverValue": "nan", "UpAlarmLevel": 2)"),
                     {R"(s.json: thresholdSetting.a.UpReconverValue: "nan" is not a finite )"
                      "number: the limit would never fire or never clear"}},
        SettingsCase{"ValueInfinite",
                     ItemFile(R"("Up2Value": "-INF", "Up2ReconverValue": 1, "Up2AlarmLevel": 2)"),
                     {R"(s.json: thresholdSetting.a.Up2Value: "-INF" is not a finite number: )"
                      "the limit would never fire or never clear"}},
        SettingsCase{
            "ValueBeyondFloat",
            ItemFile(R"("Low2Value": "1e39", "Low2ReconverValue": 2, "Low2AlarmLevel": 2)"),
            {R"(s.json: thresholdSetting.a.Low2Value: "1e39" is beyond the range of )"
             "a float: the device reads it as infinity"}},
        SettingsCase{"LevelTooHigh",
                     ItemFile(R"("UpValue": 30, "UpReconverValue": 28, "UpAlarmLevel": 256)"),
                     {"s.json: thresholdSetting.a.UpAlarmLevel: level 256 is outside 0..255"}},
        SettingsCase{"LevelNegative",
                     ItemFile(R"("UpValue": 30, "UpReconverValue": 28, "UpAlarmLevel": "-1")"),
                     {"s.json: thresholdSetting.a.UpAlarmLevel: level -1 is outside 0..255"}},
        SettingsCase{"LevelFraction",
                     ItemFile(R"("UpValue": 30, "UpReconverValue": 28, "UpAlarmLevel": "2.9")"),
                     {R"(s.json: thresholdSetting.a.UpAlarmLevel: "2.9" is not a whole number: )"
                      "the device reads level 2"}},
        SettingsCase{"ValueArray",
                     ItemFile(R"("UpValue": [30], "UpReconverValue": 28, "UpAlarmLevel": 2)"),
                     {"s.json: thresholdSetting.a.UpValue" + kFails}},
        // The device stops at the empty value and never converts the array.
        SettingsCase{"ArrayAfterEmptyValue",
                     ItemFile(R"("UpValue": "", "UpReconverValue": {}, "UpAlarmLevel": 2)"),
                     {"s.json: thresholdSetting.a.UpValue: the limit lacks one of UpValue, "
                      "UpReconverValue and UpAlarmLevel: the device skips it"}},
        SettingsCase{"IdObject",
                     R"({"appSetting": {"b_mode": 5},
                         "thresholdSetting": {"k": {"ID": {}, "SignalName": "1#回风温度"}}})",
                     {"s.json: thresholdSetting.k.ID" + kFails}},
        SettingsCase{"NameNotUtf8",
                     ItemFile("\"NMAlarmID\": \"N\xC3\x28\""),
                     {"s.json: thresholdSetting.a.NMAlarmID: not valid UTF-8"}},
        SettingsCase{"ItemKeyNotUtf8",
                     "{\"appSetting\": {\"b_mode\": 5}, \"thresholdSetting\": {\"\xFF\": 1}}",
                     {"s.json: thresholdSetting.\\xff: the item key is not valid UTF-8",
                      "s.json: thresholdSetting.\\xff: not an object: the device skips it"}}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

// An alarm id is built from NMAlarmID, ID and SignalNumber. The number 2 serves as a part because
// it converts to text, an absent part is reported as empty, and an array has no text. An array in
// place of the item object yields one problem for the key and none for its elements.
INSTANTIATE_TEST_SUITE_P(
    AlarmIds, PlantedSettingsProblem,
    ::testing::Values(
        // Mode 3 reads no limit: a bad one is no problem there.
        SettingsCase{"Sound",
                     R"({"appSetting": {"b_mode": 3}, "thresholdSetting": {"k": {
                         "NMAlarmID": "1", "ID": 2, "SignalNumber": "3", "UpValue": "abc"}}})",
                     {}},
        SettingsCase{"MissingParts",
                     R"({"appSetting": {"b_mode": 3}, "thresholdSetting": {"k": {"ID": "7"}}})",
                     {"s.json: thresholdSetting.k.NMAlarmID: missing: the alarm id has an empty "
                      "part there",
                      "s.json: thresholdSetting.k.SignalNumber: missing: the alarm id has an "
                      "empty part there"}},
        SettingsCase{"PartWithoutText",
                     R"({"appSetting": {"b_mode": 3}, "thresholdSetting": {"k": {
                         "NMAlarmID": "1", "ID": [], "SignalNumber": "3"}}})",
                     {"s.json: thresholdSetting.k.ID" + kFails}},
        SettingsCase{"ItemsInAnArray",
                     R"({"appSetting": {"b_mode": 3}, "thresholdSetting": [{"ID": "7"}]})",
                     {"s.json: thresholdSetting: an array, not an object: the device's settings "
                      "fail here"}}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    File, PlantedSettingsProblem,
    ::testing::Values(
        SettingsCase{"RepeatedKeys",
                     "{\"appSetting\": {\"b_mode\": 5},\n"
                     " // the site's limits\n"
                     " \"thresholdSetting\": {\n"
                     "  \"a\": {\"SignalName\": \"1#回风温度\", \"ID\": \"011700010\"},\n"
                     "  /* changed later: */ \"a\": {\"SignalName\": \"1#回风温度\",\n"
                     "                              \"ID\": \"011700020\", \"ID\": \"x\\u00e9\"},\n"
                     "  \"\\u00e9\": 1, \"é\": 2,\n"
                     " },\n"
                     " \"appSetting\": {\"b_mode\": 5}}\n",
                     // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): long texts split
                     {"s.json: thresholdSetting.a: repeated on line 5 (first on line 4): "
                      "the last one wins",
                      "s.json: thresholdSetting.a.ID: repeated on line 6 (first on line 6): "
                      "the last one wins",
                      "s.json: thresholdSetting.é: repeated on line 7 (first on line 7): "
                      "the last one wins",
                      "s.json: appSetting: repeated on line 9 (first on line 1): the last one wins",

                      "s.json: thresholdSetting.é: not an object: the device skips it"}},
        SettingsCase{"ModeArray",
                     R"({"appSetting": {"b_mode": []}, "thresholdSetting": {}})",
                     {"s.json: appSetting.b_mode" + kFails, kNoMap}},
        SettingsCase{"ModeWithTrailingText",
                     R"({"appSetting": {"b_mode": "3x"},
                                                 "thresholdSetting": {}})",
                     {R"(s.json: appSetting.b_mode: "3x" is not a whole number: )"
                      "the device takes mode 3"}},
        SettingsCase{"ModeAtTheTop",
                     R"({"b_mode": 0, "appSetting": {"b_mode": 0}})",
                     {"s.json: b_mode: not read here: the device takes the mode from "
                      "appSetting.b_mode"}},
        SettingsCase{
            "AppSettingText",
            R"({"appSetting": "b_mode=0"})",
            {"s.json: appSetting: not an object: the device keeps reporting mode 1", kNoMap}},
        SettingsCase{"FrameworkSetting",
                     "{\"appSetting\": {\"b_mode\": 0}, \"frameworkSetting\": {\"line\": "
                     "{\"slave\": 300, \"rs485\": {\"mode\": \"on\"}},\n"
                     " \"levelMap\": {\"\xE9\": 1}}}",
                     {"s.json: frameworkSetting.line.rs485.mode: expected \"off\", "
                      "\"rts-on-send\" or \"rts-after-send\", keeping off",
                      "s.json: frameworkSetting.line.slave: expected an integer from 1 to 247, "
                      "keeping 1",
                      "s.json: frameworkSetting.levelMap.\\xe9: the key is not valid UTF-8"}}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

// One layout of the scratch directory and its expected problems. Paths are relative to it, while
// the problems name them with the leading "./" of the configuration directory.
struct MapCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // path -> content
    std::vector<std::string> directories;                    // created empty
    std::vector<std::string> problems;
};

void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.name;
}

// Mode 1 reads the signal map and the settings hold nothing else, so what is reported concerns the
// map. The caller must hold a ScratchDir, or the files land in whatever directory the tests were
// started from.
std::vector<std::string> CheckMode1(const MapCase& c) {
    for (const auto& directory : c.directories) {
        std::filesystem::create_directories(directory);
    }
    // Write is relied on to create parent folders: "ini/kt9_rs.yaml" is planted with no "ini"
    // among the directories.
    for (const auto& [path, content] : c.files) {
        ScratchDir::Write(path, content);
    }
    return CheckSettingsFile(R"({"appSetting": {"b_mode": 1}})");
}

class PlantedMapProblem : public ::testing::TestWithParam<MapCase> {};

TEST_P(PlantedMapProblem, IsReportedWithFileAndKeyPath) {
    const ScratchDir scratch;
    EXPECT_EQ(CheckMode1(GetParam()), GetParam().problems);
}

// The first candidate under the name; the cases plant no 12.yaml or 12.ini, which come earlier in
// kNoMap.
const std::string kYaml = "./ini/kt9_rs.yaml";

// The formats differ on repeats: YAML loads and has the repeated name reported, while INI fails to
// load at its third line. One YAML entry can give three problems, for its name, its id and the
// text after the comma. Literals such as "\xC3" "10001" are split because a hex escape would
// otherwise swallow the digits after it. A file in place of `ini` or `varnok` is reported together
// with kNoMap. The size 4194305 is one byte over 4 MiB (4 * 1024 * 1024 = 4194304).
INSTANTIATE_TEST_SUITE_P(
    SignalMap, PlantedMapProblem,
    ::testing::Values(
        MapCase{"Sound",
                {{"ini/kt9_rs.yaml",
                  "AI:\n  \"1#回风温度\": \"011100010001,1#回风温度\"\n"
                  "ALARM:\n  \"回风高温告警\": \"011300010001\"\n"}},
                {},
                {}},
        MapCase{"YamlRepeatedKeys",
                {{"ini/kt9_rs.yaml",
                  "AI:\n"
                  "  \"1#回风温度\": \"011100010001,a\"\n"
                  "  \"1#回风温度\": \"011100010002,b\"\n"
                  "ALARM:\n"
                  "  \"回风高温告警\": \"011300010001\"\n"
                  "ALARM: {\"回风低温告警\": \"011300020001\"}\n"}},
                {},
                {kYaml + ": AI.1#回风温度: repeated on line 3 (first on line 2): only one of "
                         "them is used",
                 kYaml + ": ALARM: repeated on line 6 (first on line 4): only one of them is "
                         "used"}},
        MapCase{"YamlNotUtf8",
                {{"ini/kt9_rs.yaml",
                  "AI:\n  \"k\xE9\": \"0111000\xC3"
                  "10001,n\xFF\"\n"
                  "ALARM:\n  \"回风高温告警\": \"0113000100\xED\xA0\x80\"\n"}},
                {},
                {kYaml + ": AI.k\\xe9: the name is not valid UTF-8",
                 kYaml + ": AI.k\\xe9: the id is not valid UTF-8",
                 kYaml + ": AI.k\\xe9: the text after the id is not valid UTF-8",
                 kYaml + ": ALARM.回风高温告警: the id is not valid UTF-8"}},
        MapCase{"IniNotUtf8",
                {{"ini/kt9_rs.ini",
                  "[AI]\n1#回风温度=01110001\xFF"
                  "0001,x\n"
                  "[ALARM]\n回风高温告警=011300010001\n"}},
                {},
                {"./ini/kt9_rs.ini: AI.1#回风温度: the id is not valid UTF-8"}},
        MapCase{"IniRepeatedKey",
                {{"ini/kt9_rs.ini",
                  "[AI]\n1#回风温度=011100010001\n1#回风温度=011100010002\n"
                  "[ALARM]\n回风高温告警=011300010001\n"}},
                {},
                {"./ini/kt9_rs.ini: the device cannot load it: ./ini/kt9_rs.ini(3): duplicate "
                 "key name"}},
        MapCase{"FolderIsAFile",
                {{"ini", "AI:\n"}},
                {},
                {"./ini: is not a directory: the device "
                 "finds no signal map in it",
                 kNoMap}},
        MapCase{"VarnokIsAFile",
                {{"ini/varnok", ""}},
                {},
                {"./ini/varnok: is not a directory: the device finds no signal map in it", kNoMap}},
        MapCase{"MapIsADirectory",
                {},
                {"ini/kt9_rs.yaml"},
                {kYaml + ": is a directory, not a file: the device's settings fail here"}},
        MapCase{"MapTooLarge",
                {{"ini/kt9_rs.yaml", std::string(4194305, '#')}},
                {},
                {kYaml + ": the device cannot load it: signal map file ./ini/kt9_rs.yaml is "
                         "4194305 bytes, more than the 4194304 allowed"}}),
    [](const ::testing::TestParamInfo<MapCase>& info) { return info.param.name; });

// Permission bits do not stop root, so this needs an ordinary user.
TEST(PlantedMapProblem, UnreadableFileOrFolderIsReported) {
    // GTEST_SKIP returns from the test, so nothing has been planted yet at this point.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "running as root, which reads files whatever their permission bits";
    }
    const ScratchDir scratch;
    ScratchDir::Write("ini/kt9_rs.yaml", "AI:\n");
    // The folder stays searchable, so the check finds the file and fails on reading it.
    ASSERT_EQ(::chmod("ini/kt9_rs.yaml", 0), 0);
    EXPECT_EQ(CheckSettingsFile(R"({"appSetting": {"b_mode": 1}})"),
              std::vector<std::string>{kYaml + ": cannot be read (Permission denied): the "
                                               "device's settings fail here"});
    // Without search permission on the folder its files cannot even be looked up, so the result is
    // an unsearchable folder and no map, not an unreadable file. "s.json" lies beside "ini" and
    // can still be written.
    ASSERT_EQ(::chmod("ini", 0), 0);
    EXPECT_EQ(CheckSettingsFile(R"({"appSetting": {"b_mode": 1}})"),
              (std::vector<std::string>{"./ini: cannot be searched (Permission denied): the "
                                        "device finds no signal map in it",
                                        kNoMap}));
    // An ordinary user cannot delete a file inside a folder without write and search permission,
    // so the bits return before the scratch directory goes out of scope. The comparisons above use
    // EXPECT, so a mismatch there does not skip this step.
    ASSERT_EQ(::chmod("ini", 0700), 0);
}

}  // namespace
