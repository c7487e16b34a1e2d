/*
 * Runs single reporting passes on a device whose snapshot rebuild is stubbed, and compares what a
 * recording controller received. A test picks `b_mode_`, plants signal ids, limits and the values
 * of the next rebuild, then calls RunReportingPass. In mode 1 the values named in
 * `analogSignalMap_` go out as threshold checks and, where a setting asks for it, as AO reports;
 * in mode 5 the four limit maps are evaluated instead. The other modes tried here leave both the
 * snapshot and the controller untouched.
 */
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <utility>

namespace {

using kt9::testing::RecordingController;
using kt9::testing::TestDevice;

// Stands in for the snapshot: a rebuild copies `nextSnapshot` into jsonData_
// under the device lock, as the real one does, and is counted.
class SnapshotStub : public TestDevice {
public:
    using KT9_RS::RunReportingPass;

    // std::mutex is not recursive, so the pass may not hold the device lock when it calls this.
    // Keys are merged one by one: a key absent from `nextSnapshot` keeps its old value.
    void GenJsonData() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++rebuilds;
        for (const auto& key : nextSnapshot.getMemberNames()) {
            jsonData_[key] = nextSnapshot[key];
        }
    }

    Json::Value nextSnapshot{Json::objectValue};
    int rebuilds = 0;
};

// gtest builds a new fixture for each test, so the rebuild count, limits and recorded calls start
// afresh.
class ReportingPass : public ::testing::Test {
protected:
    ReportingPass() : controller_(std::make_shared<RecordingController>()) {
        device_.Init(controller_, 12, Json::Value());
    }

    std::shared_ptr<RecordingController> controller_;
    SnapshotStub device_;
};

// The two ids differ in their fourth and ninth digits: 012345678901 is checked as 012645671901.
// The AO report keeps the own id, so one value leaves under two ids.
TEST_F(ReportingPass, ModeOneReportsUnderTheAlternativeIdAfterTheRebuild) {
    device_.b_mode_ = 1;
    device_.analogSignalMap_["1#回风温度"] = {"012345678901", "回风温度1"};
    device_.nextSnapshot["1#回风温度"] = 23.5;
    SMDVDevice::BAOSetting periodic;
    // The one-minute period does not delay the first report: a single pass is expected to send it.
    periodic.periodEnabled = true;
    periodic.periodMinutes = 1.0F;
    device_.aoSettings_["012645671901"] = periodic;

    device_.RunReportingPass();

    EXPECT_EQ(device_.rebuilds, 1);
    ASSERT_EQ(controller_->checkThresholds.size(), 1U);
    const auto& check = controller_->checkThresholds[0];
    EXPECT_EQ(check.signalId, "012645671901");
    EXPECT_EQ(check.name, "回风温度1");
    EXPECT_EQ(check.value, 23.5F);
    EXPECT_EQ(check.level, 1);
    ASSERT_EQ(device_.ruleValues_.size(), 1U);
    EXPECT_EQ(device_.ruleValues_[0].signalId, "012645671901");
    // The setting found under the alternative id now stands under the own id.
    ASSERT_EQ(controller_->aoReports.size(), 1U);
    EXPECT_EQ(controller_->aoReports[0].signalId, "012345678901");
    EXPECT_EQ(controller_->aoReports[0].value, 23.5F);
    EXPECT_EQ(device_.aoSettings_.count("012345678901"), 1U);
    EXPECT_EQ(controller_->calls, (std::vector<std::string>{"CheckThreshold", "CheckAOReport"}));
}

// Booleans go out as 1 and 0; text, null, arrays and objects leave no record, so five of the nine
// planted signals remain.
TEST_F(ReportingPass, ModeOnePassesNumbersAndBooleansOnlyInKeyOrder) {
    device_.b_mode_ = 1;
    const std::pair<const char*, Json::Value> snapshot[] = {
        {"a-number", 7.25},
        {"b-integer", 3},
        {"c-true", true},
        {"d-false", false},
        {"e-text", "开启"},
        {"f-null", Json::Value()},
        {"g-array", Json::Value(Json::arrayValue)},
        {"h-object", Json::Value(Json::objectValue)},
    };
    for (const auto& [key, value] : snapshot) {
        device_.analogSignalMap_[key] = {std::string("id-") + key[0], key};  // short: kept as is
        device_.nextSnapshot[key] = value;
    }
    device_.analogSignalMap_["i-short"] = {"AB12", "short"};
    device_.nextSnapshot["i-short"] = 1.5;

    device_.RunReportingPass();

    const struct {
        const char* id;
        float value;
    } expected[] = {
        {"id-a", 7.25F}, {"id-b", 3.0F}, {"id-c", 1.0F}, {"id-d", 0.0F}, {"AB12", 1.5F}};
    ASSERT_EQ(controller_->checkThresholds.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(controller_->checkThresholds[i].signalId, expected[i].id);
        EXPECT_EQ(controller_->checkThresholds[i].value, expected[i].value) << expected[i].id;
    }
}

TEST_F(ReportingPass, ModeOneMissingKeyBecomesNullAndIsNotReported) {
    device_.b_mode_ = 1;
    device_.analogSignalMap_["不存在"] = {"012345678901", "x"};

    device_.RunReportingPass();

    EXPECT_TRUE(controller_->checkThresholds.empty());
    EXPECT_TRUE(controller_->aoReports.empty());
    // isMember has to come first: the non-const operator[] below would itself add the missing key
    // as null and hide a pass that had not.
    ASSERT_TRUE(device_.jsonData_.isMember("不存在"));
    EXPECT_TRUE(device_.jsonData_["不存在"].isNull());
}

TEST_F(ReportingPass, ModeFiveChecksTheFourMapsInLimitOrder) {
    device_.b_mode_ = 5;
    device_.nextSnapshot["T"] = 50.0;
    // Filled in the reverse of the expected report order, so the order must come from the pass. An
    // entry holds id, limit, recover value, raised flag and level.
    device_.low2Thresholds_["T"] = {"T004", 60.0F, 70.0F, false, 1};
    device_.lowThresholds_["T"] = {"T003", 60.0F, 70.0F, false, 1};
    device_.up2Thresholds_["T"] = {"T002", 40.0F, 30.0F, false, 1};
    device_.upThresholds_["T"] = {"T001", 60.0F, 50.0F, false, 1};

    device_.RunReportingPass();

    EXPECT_EQ(device_.rebuilds, 1);
    const auto& reports = controller_->checkBools;
    ASSERT_EQ(reports.size(), 4U);
    const char* ids[] = {"T001", "T002", "T003", "T004"};
    // At 50 the upper limit 60 is not reached, the upper limit 40 is, and 50 lies below both lower
    // limits of 60.
    const bool raised[] = {false, true, true, true};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reports[i].signalId2, ids[i]);
        EXPECT_EQ(reports[i].active, raised[i]) << ids[i];
    }
    EXPECT_EQ(reports[1].name2, "当前值50高于阈值:40");
    EXPECT_EQ(reports[2].name2, "当前值50低于阈值:60");
    EXPECT_TRUE(controller_->checkThresholds.empty());
}

TEST_F(ReportingPass, ModeFiveWithEmptyMapsRebuildsAndReportsNothing) {
    device_.b_mode_ = 5;
    // A mode 1 signal with a usable value, which mode 5 must ignore.
    device_.analogSignalMap_["T"] = {"012345678901", "x"};
    device_.nextSnapshot["T"] = 50.0;

    device_.RunReportingPass();

    EXPECT_EQ(device_.rebuilds, 1);
    EXPECT_EQ(device_.jsonData_["T"].asDouble(), 50.0);
    EXPECT_TRUE(controller_->calls.empty());
}

TEST_F(ReportingPass, ModeOneLeavesTheConfiguredThresholdsAlone) {
    device_.b_mode_ = 1;
    device_.nextSnapshot["T"] = 50.0;
    // 50 is above 40, so evaluating this limit would set the raised flag, the tuple's fourth
    // element read at the end.
    device_.upThresholds_["T"] = {"T001", 40.0F, 30.0F, false, 1};

    device_.RunReportingPass();

    EXPECT_TRUE(controller_->checkBools.empty());
    EXPECT_FALSE(std::get<3>(device_.upThresholds_.at("T")));
}

// Other modes must neither rebuild nor lock: the pass runs while the test
// holds the device lock, so taking it would block.
TEST_F(ReportingPass, OtherModesNeitherRebuildNorLock) {
    for (const int mode : {0, 2, 3, 4, 6}) {
        device_.b_mode_ = mode;
        device_.analogSignalMap_["T"] = {"012345678901", "x"};
        // 50 would raise this limit and the signal is mapped as well: only the mode keeps the pass
        // quiet.
        device_.upThresholds_["T"] = {"T001", 0.0F, 0.0F, false, 1};
        device_.nextSnapshot["T"] = 50.0;

        std::unique_lock<std::mutex> held(device_.mutex_);
        // The pass needs its own thread, because locking a std::mutex twice on one thread is
        // undefined behaviour.
        auto pass = std::async(std::launch::async, [this] { device_.RunReportingPass(); });
        const bool finished = pass.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        // Released before get, so a pass that did block can finish and the test fails with a
        // message instead of hanging.
        held.unlock();
        pass.get();

        EXPECT_TRUE(finished) << "mode " << mode << " waited for the device lock";
        EXPECT_EQ(device_.rebuilds, 0) << "mode " << mode;
        EXPECT_TRUE(device_.jsonData_.isNull()) << "mode " << mode;
        EXPECT_TRUE(controller_->calls.empty()) << "mode " << mode;
    }
}

}  // namespace
