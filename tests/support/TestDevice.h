/*
 * Gives tests a device they can look into, a host to attach it to and a clock they can set.
 * TestDevice republishes inherited members through using-declarations and adds no behaviour.
 * AttachedDevice joins one to a RecordingController, and FakeClock replaces the time source.
 */
#pragma once

#include "device/Clock.h"
#include "device/KT9_RS.h"
#include "tests/support/RecordingController.h"

#include <atomic>
#include <ctime>
#include <memory>

namespace kt9::testing {

// KT9_RS with its state open to tests.
class TestDevice : public KT9_RS {
public:
    using KT9_RS::alarmSignalIdMap_;
    using KT9_RS::analogSignalMap_;
    using KT9_RS::b_mode_;
    using KT9_RS::CheckSignalThresholdMap;
    using KT9_RS::ctrlExpect_;
    using KT9_RS::ctrlResult_;
    using KT9_RS::cycleData_;
    using KT9_RS::data_;
    using KT9_RS::InitThresholdEntry;
    using KT9_RS::jsonData_;
    using KT9_RS::jsonStamp_;
    using KT9_RS::kThresholdLimits;
    using KT9_RS::LoadSignalMapFile;
    using KT9_RS::LoadThresholdIds;
    using KT9_RS::LoadThresholds;
    using KT9_RS::low2Thresholds_;
    using KT9_RS::lowThresholds_;
    using KT9_RS::mutex_;
    using KT9_RS::nmSignalIdMap_;
    using KT9_RS::signalNameMap_;
    using KT9_RS::up2Thresholds_;
    using KT9_RS::upThresholds_;
    using SMDSPDevice::baudRate_;
    using SMDSPDevice::optionFlag_;
    using SMDVDevice::aoSettings_;
    using SMDVDevice::checkSeq_;
    using SMDVDevice::dataReady_;
    using SMDVDevice::lastUpdate_;
    using SMDVDevice::levelMap_;
    using SMDVDevice::ruleValues_;
    using SMDVDevice::thresholdFlag_;
    using SMDVDevice::valueMap_;
    using SPModbus::pollStep_;
    using SPModbus::replyRegs_;
    using SPModbus::slave_;
};

// A device attached to a recording host with data id `dataId`.
struct AttachedDevice {
    explicit AttachedDevice(unsigned dataId = 12)
        : controller(std::make_shared<RecordingController>()) {
        device.Init(controller, dataId, Json::Value());
    }
    // Declared before device, so the host still exists while the device is destroyed.
    std::shared_ptr<RecordingController> controller;
    TestDevice device;
};

// Sets the device clock for the life of the object; tests move it by hand.
class FakeClock {
public:
    explicit FakeClock(std::time_t start) {
        // Set before the source is installed, so no reader sees the time left by an earlier
        // FakeClock.
        now_ = start;
        clock::SetSourceForTesting(&Read);
    }
    // Clears the one shared source, so FakeClock objects must not overlap: the first one destroyed
    // would end the other's time too.
    ~FakeClock() { clock::SetSourceForTesting(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void Set(std::time_t now) { now_ = now; }
    void Advance(std::time_t seconds) { now_ += seconds; }

private:
    static std::time_t Read() { return now_; }
    // Static because Read has no object to reach it through; atomic so that another thread can
    // read the time while a test moves it.
    static inline std::atomic<std::time_t> now_{0};
};

}  // namespace kt9::testing
