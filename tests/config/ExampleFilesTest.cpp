/*
 * Holds the example map and settings files against the program's own signal and alarm tables, by
 * loading them through a device as in normal use. The YAML and INI maps are first shown to be
 * equal, after which checking the YAML one covers both. The settings examples are then run through
 * InitSetting in modes 1 and 5, and the maps they fill are checked entry by entry.
 */
#include "record/AlarmTable.h"
#include "record/SignalTable.h"
#include "tests/config/ScratchDir.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

using kt9::testing::AttachedDevice;
using kt9::testing::ScratchDir;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

const std::string kExamples = KT9_EXAMPLES_DIR;

// A file that is missing or malformed records a failure but does not stop the test, so the caller
// goes on with whatever was parsed.
Json::Value ReadJsonFile(const std::string& path) {
    std::ifstream file(path);
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), file, &value, &errors))
        << path << ": " << errors;
    return value;
}

bool IsTwelveDigits(const std::string& id) {
    // The length test also rejects an empty id, for which all_of alone would return true.
    return id.size() == 12 &&
           std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c); });
}

TEST(ExampleSignalMaps, YamlAndIniGiveTheSameMapsOfEveryNumericSignalAndAlarm) {
    AttachedDevice fromYaml;
    AttachedDevice fromIni;
    // The output is captured just to keep it out of the test log; the text is dropped.
    CaptureStdout();
    ASSERT_NO_THROW(fromYaml.device.LoadSignalMapFile(kExamples + "/ini/kt9_rs.yaml"));
    ASSERT_NO_THROW(fromIni.device.LoadSignalMapFile(kExamples + "/ini/kt9_rs.ini"));
    GetCapturedStdout();
    EXPECT_EQ(fromYaml.device.analogSignalMap_, fromIni.device.analogSignalMap_);
    EXPECT_EQ(fromYaml.device.alarmSignalIdMap_, fromIni.device.alarmSignalIdMap_);

    std::set<std::string> numeric;
    for (const kt9::SignalDef& signal : kt9::SnapshotSignals()) {
        if (kt9::IsNumeric(signal.encoding)) {
            numeric.insert(signal.key);
        }
    }
    std::set<std::string> alarms;
    for (const kt9::AlarmDef& alarm : kt9::kAlarms) {
        alarms.insert(alarm.name);
    }
    std::set<std::string> mappedSignals;
    // Shared by signals and alarms, so an id used twice, even once in each map, makes this set
    // smaller than the two name sets together.
    std::set<std::string> ids;
    for (const auto& [key, mapped] : fromYaml.device.analogSignalMap_) {
        mappedSignals.insert(key);
        EXPECT_TRUE(IsTwelveDigits(mapped.first)) << key;
        // In the examples a signal's display name is its key.
        EXPECT_EQ(mapped.second, key);
        ids.insert(mapped.first);
    }
    std::set<std::string> mappedAlarms;
    for (const auto& [key, id] : fromYaml.device.alarmSignalIdMap_) {
        mappedAlarms.insert(key);
        EXPECT_TRUE(IsTwelveDigits(id)) << key;
        ids.insert(id);
    }
    // Comparing whole sets catches both a signal left out of the file and one the program does not
    // know.
    EXPECT_EQ(mappedSignals, numeric);
    EXPECT_EQ(mappedAlarms, alarms);
    EXPECT_EQ(ids.size(), numeric.size() + alarms.size()) << "ids are not distinct";
}

TEST(ExampleSettings, ModeOneGivesEveryMappedSignalAReportSetting) {
    ScratchDir scratch;
    // copy_file does not create missing directories.
    std::filesystem::create_directories("ini");
    std::filesystem::copy_file(kExamples + "/ini/kt9_rs.yaml", "ini/kt9_rs.yaml");
    AttachedDevice attached;
    CaptureStdout();
    EXPECT_TRUE(attached.device.InitSetting(ReadJsonFile(kExamples + "/settings-mode1.json")));
    GetCapturedStdout();

    EXPECT_EQ(attached.device.b_mode_, 1);
    EXPECT_EQ(attached.device.alarmSignalIdMap_.size(), kt9::kAlarms.size());
    // Without this, an empty map would let the loop below pass without checking anything.
    ASSERT_FALSE(attached.device.analogSignalMap_.empty());
    for (const auto& [key, mapped] : attached.device.analogSignalMap_) {
        // Report settings are keyed by the signal id, not by the signal name.
        EXPECT_EQ(attached.device.aoSettings_.count(mapped.first), 1U) << key;
    }
}

TEST(ExampleSettings, ModeFiveLimitsRecoverOnTheSafeSide) {
    AttachedDevice attached;
    CaptureStdout();
    EXPECT_TRUE(attached.device.InitSetting(ReadJsonFile(kExamples + "/settings-mode5.json")));
    GetCapturedStdout();

    EXPECT_EQ(attached.device.b_mode_, 5);
    std::size_t entries = 0;
    for (const auto& limit : kt9::testing::TestDevice::kThresholdLimits) {
        // Each limit holds a pointer to a member map, so one loop covers the different threshold
        // maps of the device.
        for (const auto& [name, entry] : attached.device.*limit.thresholds) {
            ++entries;
            const auto& [signalId, threshold, recoverValue, raised, level] = entry;
            EXPECT_NE(kt9::FindNumericSignal(name), nullptr) << name;
            EXPECT_TRUE(IsTwelveDigits(signalId)) << name;
            // An upper limit must recover below its threshold and a lower one above it. With an
            // upper threshold of 50, a recover value of 48 passes while 50 and 52 fail, since
            // equality leaves no gap.
            EXPECT_TRUE(limit.upper ? recoverValue < threshold : recoverValue > threshold)
                << name << " " << limit.valueKey;
            EXPECT_FALSE(raised);
            EXPECT_GT(level, 0);
        }
    }
    // Guards against the loops having run over empty or nearly empty maps.
    EXPECT_GE(entries, 4U);
    EXPECT_FALSE(attached.device.upThresholds_.empty());
    EXPECT_FALSE(attached.device.lowThresholds_.empty());
}

}  // namespace
