/*
 * Feeds threshold settings as JSON text to a device and compares the resulting maps and log. Mode
 * 5 fills four maps of limits through InitSetting, while mode 3 composes alarm ID strings from the
 * same thresholdSetting member. A load of limits first empties its maps, whereas a load of IDs
 * only adds and overwrites. The error tests show that entries stored before a failure stay in
 * place.
 */
#include "tests/config/ParseJson.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

using kt9::testing::AttachedDevice;
using kt9::testing::ParseJson;
using kt9::testing::TestDevice;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using ThresholdMap = TestDevice::ThresholdMap;
using Maps = std::array<ThresholdMap, 4>;  // up, up2, low, low2

// Copies the four maps into one value, so a single comparison also catches a limit that landed in
// the wrong map. The expected values depend on this order.
Maps MapsOf(const TestDevice& device) {
    return {device.upThresholds_, device.up2Thresholds_, device.lowThresholds_,
            device.low2Thresholds_};
}

// An entry from an earlier load, raised, that every mode-5 load must drop.
void PreloadStale(TestDevice& device) {
    // The list holds pointers because the loop must change the device's own maps, not copies of
    // them.
    for (ThresholdMap* map : {&device.upThresholds_, &device.up2Thresholds_, &device.lowThresholds_,
                              &device.low2Thresholds_}) {
        (*map)["stale"] = {"S001", 1.0F, 2.0F, true, 9};
    }
}

// An upper limit without its level and without braces. The cases add an empty, null or valid level
// to it, so only that field differs between them.
const char* const kUpOnly =
    R"("SignalName": "1#回风温度", "ID": "A1", "UpValue": 30, "UpReconverValue": 28)";

// Empty braces for expected stand for four empty maps, which also requires that the preloaded
// entry is gone.
struct LoadCase {
    const char* name;
    std::optional<std::string> thresholdSetting;  // nullopt: member left out
    Maps expected;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

// A limit is stored only when its value, recovery value and level are all present and not empty.
// Its alarm ID is the item's ID followed by 001 for up, 002 for up2, 003 for low or 004 for low2,
// so "A1" gives "A1001".
class ThresholdLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ThresholdLoad, EmptiesTheMapsAndTakesEveryCompleteLimit) {
    const LoadCase& c = GetParam();
    AttachedDevice attached;
    PreloadStale(attached.device);
    // The object stays open here so that the optional member can be appended. The closing brace is
    // added in the ParseJson call.
    std::string settings = R"({"appSetting": {"b_mode": 5})";
    if (c.thresholdSetting) {
        settings += R"(, "thresholdSetting": )" + *c.thresholdSetting;
    }
    CaptureStdout();
    attached.device.InitSetting(ParseJson(settings + "}"));
    // Incomplete items are skipped silently, so the mode line is the only output in each case.
    EXPECT_EQ(GetCapturedStdout(), "InitSetting 12 b_mode_:5\n");
    EXPECT_EQ(MapsOf(attached.device), c.expected);
}

const std::string kUpOnlyItem = std::string("{") + kUpOnly + R"(, "UpAlarmLevel": 2})";

// Numbers are converted from their text: "30.5abc" gives 30.5, "abc" and true give 0, and the
// level "2.9" gives 2. JsonCpp walks members in key order, not file order, so for the shared
// signal S item a comes first and b then replaces its upper limit. The lower limit of a survives
// because b has none.
INSTANTIATE_TEST_SUITE_P(
    Items, ThresholdLoad,
    ::testing::Values(
        LoadCase{"OneCompleteUpperLimit",
                 R"({"t": )" + kUpOnlyItem + "}",
                 {ThresholdMap{{"1#回风温度", {"A1001", 30.0F, 28.0F, false, 2}}}, {}, {}, {}}},
        LoadCase{
            "EmptyLevel", R"({"t": {)" + std::string(kUpOnly) + R"(, "UpAlarmLevel": ""}})", {}},
        LoadCase{
            "NullLevel", R"({"t": {)" + std::string(kUpOnly) + R"(, "UpAlarmLevel": null}})", {}},
        LoadCase{"MissingRecover",
                 R"({"t": {"SignalName": "S", "ID": "A1", "UpValue": 30, "UpAlarmLevel": 2}})",
                 {}},
        LoadCase{"LenientNumbers",
                 R"({"t": {"SignalName": "S", "ID": 7, "UpValue": "30.5abc",
                    "UpReconverValue": "abc", "UpAlarmLevel": "2.9",
                    "LowValue": true, "LowReconverValue": " -1e1", "LowAlarmLevel": "-3"}})",
                 {ThresholdMap{{"S", {"7001", 30.5F, 0.0F, false, 2}}},
                  {},
                  ThresholdMap{{"S", {"7003", 0.0F, -10.0F, false, -3}}},
                  {}}},
        LoadCase{"AllFourLimits",
                 R"({"t": {"SignalName": "S", "ID": "9",
                    "UpValue": 30, "UpReconverValue": 28, "UpAlarmLevel": 1,
                    "Up2Value": 35, "Up2ReconverValue": 33, "Up2AlarmLevel": 2,
                    "LowValue": 15, "LowReconverValue": 17, "LowAlarmLevel": 3,
                    "Low2Value": 10, "Low2ReconverValue": 12, "Low2AlarmLevel": 4}})",
                 {ThresholdMap{{"S", {"9001", 30.0F, 28.0F, false, 1}}},
                  ThresholdMap{{"S", {"9002", 35.0F, 33.0F, false, 2}}},
                  ThresholdMap{{"S", {"9003", 15.0F, 17.0F, false, 3}}},
                  ThresholdMap{{"S", {"9004", 10.0F, 12.0F, false, 4}}}}},
        LoadCase{"ItemsWithoutIdOrName",
                 R"({"a": {"SignalName": "S", "UpValue": 1, "UpReconverValue": 1,
                           "UpAlarmLevel": 1},
                    "b": {"SignalName": "S", "ID": "", "UpValue": 1, "UpReconverValue": 1,
                          "UpAlarmLevel": 1},
                    "c": {"SignalName": null, "ID": "1", "UpValue": 1, "UpReconverValue": 1,
                          "UpAlarmLevel": 1},
                    "d": {"SignalName": "", "ID": "1", "UpValue": 1, "UpReconverValue": 1,
                          "UpAlarmLevel": 1},
                    "e": 5, "f": [1], "g": "x"})",
                 {}},
        LoadCase{"SameSignalLaterMemberWinsWhereComplete",
                 R"({"b": {"SignalName": "S", "ID": "B", "UpValue": 2, "UpReconverValue": 1,
                           "UpAlarmLevel": 2},
                    "a": {"SignalName": "S", "ID": "A", "UpValue": 1, "UpReconverValue": 0,
                          "UpAlarmLevel": 1, "LowValue": 5, "LowReconverValue": 6,
                          "LowAlarmLevel": 1}})",
                 {ThresholdMap{{"S", {"B001", 2.0F, 1.0F, false, 2}}},
                  {},
                  ThresholdMap{{"S", {"A003", 5.0F, 6.0F, false, 1}}},
                  {}}},
        LoadCase{"SettingMissing", std::nullopt, {}}, LoadCase{"SettingNull", "null", {}},
        LoadCase{"SettingArray", "[" + kUpOnlyItem + "]", {}},
        LoadCase{"SettingText", R"("t")", {}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// An array has no text form, so converting UpValue of b throws. Item a precedes b in key order and
// is already stored by then.
TEST(ThresholdLoadErrors, AFieldWithoutTextFailsAfterTheEarlierEntries) {
    AttachedDevice attached;
    PreloadStale(attached.device);
    const Json::Value settings = ParseJson(R"({"appSetting": {"b_mode": 5},
        "frameworkSetting": {"line": {"slave": 9}},
        "thresholdSetting": {
          "a": {"SignalName": "S", "ID": "A", "UpValue": 1, "UpReconverValue": 0,
                "UpAlarmLevel": 1},
          "b": {"SignalName": "T", "ID": "B", "UpValue": [1], "UpReconverValue": 0,
                "UpAlarmLevel": 1}}})");
    CaptureStdout();
    EXPECT_THROW(attached.device.InitSetting(settings), Json::LogicError);
    GetCapturedStdout();
    // The stale entry is gone although the load failed, so the maps are emptied before the items
    // are read.
    const Maps expected{ThresholdMap{{"S", {"A001", 1.0F, 0.0F, false, 1}}}, {}, {}, {}};
    EXPECT_EQ(MapsOf(attached.device), expected);
    // The 9 in frameworkSetting is not taken, because the error leaves InitSetting before that
    // value is applied.
    EXPECT_EQ(attached.device.slave_, 1);
}

TEST(ThresholdLoadErrors, AnEmptyValueStopsTheLimitBeforeLaterFieldsAreConverted) {
    AttachedDevice attached;
    // The array and the object would each throw if converted to text. No exception comes out
    // because the empty UpValue ends the limit first.
    attached.device.LoadThresholds(ParseJson(R"({"thresholdSetting": {"a": {
        "SignalName": "S", "ID": "A", "UpValue": "", "UpReconverValue": [0],
        "UpAlarmLevel": {}}}})"));
    EXPECT_EQ(MapsOf(attached.device), Maps{});
}

struct IdCase {
    const char* name;
    const char* settings;
    const char* log;
    // Keyed by the member name inside thresholdSetting, not by the SignalName value.
    std::map<std::string, std::string> nmSignalIds;
    std::map<std::string, std::string> signalNames;
};

void PrintTo(const IdCase& c, std::ostream* os) {
    *os << c.name;
}

class ThresholdIds : public ::testing::TestWithParam<IdCase> {};

TEST_P(ThresholdIds, ComposeTheAlarmIdsAndLogThem) {
    const IdCase& c = GetParam();
    AttachedDevice attached;
    TestDevice& device = attached.device;
    // These entries supply the level and value in the log line. A key without them, such as k, is
    // logged with 0 for both.
    device.levelMap_["full"] = 2;
    device.valueMap_["full"] = 25.3F;
    // Has more digits than the six a stream prints by default, so the log shows 1.23457e+06.
    device.valueMap_["big"] = 1234567.0F;
    CaptureStdout();
    device.LoadThresholdIds(ParseJson(c.settings));
    EXPECT_EQ(GetCapturedStdout(), c.log);
    EXPECT_EQ(device.nmSignalIdMap_, c.nmSignalIds);
    EXPECT_EQ(device.signalNameMap_, c.signalNames);
}

// The ID string is NMAlarmID, ID and SignalNumber, each followed by a semicolon, so a missing part
// keeps its place: ID 7 alone gives ";7;;". An absent or null part is also reported in the log.
// Members that are not objects get only their "here" line, and an item without SignalName adds no
// name. "here 2" appears only when thresholdSetting exists.
INSTANTIATE_TEST_SUITE_P(
    Items, ThresholdIds,
    ::testing::Values(
        IdCase{"Complete",
               R"({"thresholdSetting": {"full": {"SignalName": "S", "NMAlarmID": "N1",
                   "ID": 7, "SignalNumber": "003"}}})",
               "here 1\nhere 2\nhere full\nalarm:full:N1;7;003; level:2 value:25.3\n",
               {{"full", "N1;7;003;"}},
               {{"full", "S"}}},
        IdCase{"MissingParts",
               R"({"thresholdSetting": {"k": {"SignalName": "S", "ID": "7",
                   "SignalNumber": null}}})",
               "here 1\nhere 2\nhere k\n12 NMAlarmID is missing\n12 SignalNumber is missing\n"
               "alarm:k:;7;; level:0 value:0\n",
               {{"k", ";7;;"}},
               {{"k", "S"}}},
        IdCase{"NonObjectMembersOnlyLogged",
               R"({"thresholdSetting": {"a": 5, "b": "x", "big": {}}})",
               "here 1\nhere 2\nhere a\nhere b\nhere big\n12 NMAlarmID is missing\n"
               "12 ID is missing\n12 SignalNumber is missing\nalarm:big:;;; level:0 "
               "value:1.23457e+06\n",
               {{"big", ";;;"}},
               {}},
        IdCase{"SettingMissing", "{}", "here 1\n", {}, {}},
        IdCase{"SettingText", R"({"thresholdSetting": "x"})", "here 1\nhere 2\n", {}, {}},
        IdCase{"SettingEmptyArray", R"({"thresholdSetting": []})", "here 1\nhere 2\n", {}, {}}),
    [](const ::testing::TestParamInfo<IdCase>& info) { return info.param.name; });

TEST(ThresholdIdsLoad, AbsentFrameworkKeysAreAddedAtZero) {
    AttachedDevice attached;
    CaptureStdout();
    attached.device.LoadThresholdIds(ParseJson(R"({"thresholdSetting": {"k": {}}})"));
    GetCapturedStdout();
    // at() throws for an absent key, so this passes only if the load itself added the entry.
    EXPECT_EQ(attached.device.levelMap_.at("k"), 0);
    EXPECT_EQ(attached.device.valueMap_.at("k"), 0.0F);
}

TEST(ThresholdIdsLoad, LaterLoadsOnlyAddAndOverwrite) {
    AttachedDevice attached;
    CaptureStdout();
    attached.device.LoadThresholdIds(
        ParseJson(R"({"thresholdSetting": {"a": {"ID": "1"}, "b": {"ID": "2"}}})"));
    attached.device.LoadThresholdIds(ParseJson(R"({"thresholdSetting": {"b": {"ID": "3"}}})"));
    GetCapturedStdout();
    // Item a keeps its ID from the first load, while b changes from 2 to 3.
    const std::map<std::string, std::string> expected{{"a", ";1;;"}, {"b", ";3;;"}};
    EXPECT_EQ(attached.device.nmSignalIdMap_, expected);
}

// Array elements cannot be looked up by member name, so JsonCpp throws. An empty array has no
// element to reach that point and loads without error, as the SettingEmptyArray case shows.
TEST(ThresholdIdsLoad, ANonEmptyArrayFailsAtTheMemberAccess) {
    AttachedDevice attached;
    CaptureStdout();
    EXPECT_THROW(attached.device.LoadThresholdIds(ParseJson(R"({"thresholdSetting": [{}]})")),
                 Json::LogicError);
    GetCapturedStdout();
    EXPECT_TRUE(attached.device.nmSignalIdMap_.empty());
}

TEST(ThresholdIdsLoad, ModeThreeRunsThroughInitSetting) {
    AttachedDevice attached;
    CaptureStdout();
    attached.device.InitSetting(
        ParseJson(R"({"appSetting": {"b_mode": "3"}, "thresholdSetting": {}})"));
    // The mode is given as text here and still selects mode 3. The two "here" lines show that the
    // ID load ran.
    EXPECT_EQ(GetCapturedStdout(), "InitSetting 12 b_mode_:3\nhere 1\nhere 2\n");
}

}  // namespace
