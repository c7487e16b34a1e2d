/*
 * Builds devices that are ready to be measured. Settings come from the example files, with the
 * limits of mode 5 generated here, and pass through Init, InitSetting and a first RefreshStatus on
 * a host that answers from a register image. The rig owns image, host and device together, because
 * the host has only a bare pointer to the image. Later poll cycles reuse the configured device,
 * while the heap measurement builds a second one by the same path.
 */
#include "bench/BenchDevice.h"

#include "bench/HeapCounter.h"
#include "config/ThresholdFields.h"
#include "record/AlarmTable.h"
#include "record/SignalTable.h"
#include "tests/support/ExampleFiles.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace kt9::bench {
namespace {

constexpr unsigned kDataId = 1;
constexpr std::time_t kStart = 1700000000;

// Limit, recover value and level for each row of the device's limit table
// (up, up2, low, low2). The address pattern gives tenths of 25.6 to 32.1, raw
// values near 280 and set points near 77: the upper limits catch the latter
// two, the lower ones none.
struct LimitValues {
    int limit;
    int recoverAt;
    int alarmLevel;
};
constexpr std::array<LimitValues, 4> kLimitValues{
    {{50, 48, 2}, {60, 58, 1}, {10, 12, 3}, {5, 7, 2}}};
// Rows pair with kThresholdFields by index, so a row added to only one table must not compile.
static_assert(kLimitValues.size() == kThresholdFields.size());

std::size_t NumericSignalCount() {
    std::size_t count = 0;
    for (const auto& signal : SnapshotSignals()) {
        count += IsNumeric(signal.encoding) ? 1 : 0;
    }
    return count;
}

}  // namespace

Json::Value ModeOneSettings() {
    return testing::ReadExampleSettings("settings-mode1.json");
}

Json::Value ModeFiveSettings() {
    Json::Value settings = testing::ReadExampleSettings("settings-mode5.json");
    Json::Value& items = settings["thresholdSetting"];
    // Drops the example's own items; `items` refers into `settings`, so the loop below fills the
    // returned value directly.
    items = Json::Value(Json::objectValue);
    int number = 0;
    for (const auto& signal : SnapshotSignals()) {
        if (!IsNumeric(signal.encoding)) {
            continue;
        }
        ++number;
        char key[16];
        std::snprintf(key, sizeof key, "%02d", number);
        char id[24];
        // Signal 7 gets the key "07", the ID "011700070" and, from its first eight characters, the
        // NMAlarmID "01170007".
        std::snprintf(id, sizeof id, "0117%04d0", number);
        Json::Value& item = items[key];
        item["SignalName"] = signal.key;
        item["NMAlarmID"] = std::string(id, 8);
        item["ID"] = id;
        item["SignalNumber"] = "001";
        for (std::size_t i = 0; i < kLimitValues.size(); ++i) {
            const auto& fields = kThresholdFields[i];
            item[fields.valueKey] = kLimitValues[i].limit;
            item[fields.recoverKey] = kLimitValues[i].recoverAt;
            item[fields.levelKey] = kLimitValues[i].alarmLevel;
        }
    }
    return settings;
}

BenchRig::BenchRig(int mode)
    : mode_(mode),
      clock_(kStart),
      image_(std::make_unique<testing::RegisterImage>(testing::RegisterImage::AddressPattern())),
      host_(std::make_shared<QuietHost>()) {
    // Must precede ConfiguredDevice, whose first poll needs the answers.
    host_->AnswerFrom(image_.get());
    device_ = ConfiguredDevice(mode, host_);
}

std::unique_ptr<testing::TestDevice> BenchRig::ConfiguredDevice(
    int mode, const std::shared_ptr<QuietHost>& host) {
    auto device = std::make_unique<testing::TestDevice>();
    device->Init(host, kDataId, Json::Value());
    {
        const Json::Value settings = mode == 5 ? ModeFiveSettings() : ModeOneSettings();
        testing::InExamplesDir inExamples;
        device->InitSetting(settings);
    }
    // Any mode but 5 is given the mode 1 settings, so asking for mode 3, say, ends here instead of
    // timing the wrong mode.
    if (device->b_mode_ != mode) {
        throw std::runtime_error("the settings did not select mode " + std::to_string(mode));
    }
    // A partly mapped device would do less work per round and make the figures look better than
    // they are.
    if (mode == 1 && (device->analogSignalMap_.size() != NumericSignalCount() ||
                      device->alarmSignalIdMap_.size() != kAlarms.size())) {
        throw std::runtime_error("the example signal map does not map every signal");
    }
    device->RefreshStatus();
    return device;
}

std::size_t BenchRig::HeapOfAnotherDevice() const {
    // The image and the host stay outside the count: they are the unit's and the host's.
    auto image = std::make_unique<testing::RegisterImage>(testing::RegisterImage::AddressPattern());
    auto host = std::make_shared<QuietHost>();
    host->AnswerFrom(image.get());
    // Read only after image and host exist, so that the difference leaves them out.
    const std::size_t before = HeapInUse();
    const auto device = ConfiguredDevice(mode_, host);
    // The device is still alive while this is evaluated; it is destroyed only after the result is
    // formed.
    return HeapInUse() - before;
}

void BenchRig::PollCycle() {
    device_->RefreshStatus();
}

}  // namespace kt9::bench
