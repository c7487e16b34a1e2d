#pragma once

#include "bench/QuietHost.h"
#include "tests/support/RtuFrames.h"
#include "tests/support/TestDevice.h"

#include <json/value.h>

#include <cstddef>
#include <ctime>
#include <memory>

namespace kt9::bench {

// Mode 1 as the examples configure it: the signal map file kt9_rs.yaml (every
// numeric signal under "AI", all 71 alarms under "ALARM") and an analog
// report setting for every mapped signal.
Json::Value ModeOneSettings();

// Mode 5 with all four limits on every numeric signal. The limits sit so that
// the address-pattern record raises some of them and leaves the rest clear.
Json::Value ModeFiveSettings();

// One device on a quiet host, configured for `mode`, whose first poll cycle
// has run on a unit whose every register holds its own address.
class BenchRig {
public:
    explicit BenchRig(int mode);
    BenchRig(const BenchRig&) = delete;
    BenchRig& operator=(const BenchRig&) = delete;

    // Builds, configures and polls a device once on `host`: what the host
    // holds per device after the first round.
    static std::unique_ptr<testing::TestDevice> ConfiguredDevice(
        int mode, const std::shared_ptr<QuietHost>& host);

    // Heap held by one more device configured like this one, after its first
    // round. This rig's device has already built what all devices share.
    std::size_t HeapOfAnotherDevice() const;

    testing::TestDevice& device() { return *device_; }
    // Leaves requests unanswered, so that a benchmark can feed the answers.
    void StopAnswering() { host_->AnswerFrom(nullptr); }
    // A whole poll cycle through process(), answered from the image.
    void PollCycle();
    // Moves the device clock on, so that the next completion is a new round.
    void NextSecond() { clock_.Advance(1); }

private:
    int mode_;
    testing::FakeClock clock_;
    std::unique_ptr<testing::RegisterImage> image_;
    std::shared_ptr<QuietHost> host_;
    std::unique_ptr<testing::TestDevice> device_;
};

}  // namespace kt9::bench
