// Bytes on the line while a poll cycle or a register write is in flight.
//
// Input: one scenario byte, then operations. An operation byte below 253
// feeds the next (byte + 1) bytes to process(); 253 sends a register write
// mid-exchange, 254 starts a new poll cycle, 255 is a response time-out.
#include "fuzz/FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using kt9::testing::AttachedDevice;
using kt9::testing::TestDevice;

constexpr std::uint8_t kWriteOp = 253;
constexpr std::uint8_t kRefreshOp = 254;
constexpr std::uint8_t kTimeoutOp = 255;

int WriteSingle(TestDevice& device) {
    const std::uint16_t words[2] = {257, 20};
    int outSize = 0;
    return device.DeviceIoControl(206, words, sizeof words, nullptr, 0, outSize);
}

int WriteMultiple(TestDevice& device) {
    const std::uint16_t words[5] = {768, 1, 2, 3, 4};
    int outSize = 0;
    return device.DeviceIoControl(210, words, sizeof words, nullptr, 0, outSize);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    kt9::fuzzing::SilenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    AttachedDevice attached;
    auto& device = attached.device;
    kt9::fuzzing::MapSomeSignals(device);

    std::size_t cyclesStarted = 0;
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
        case 1:
            device.b_mode_ = input.ConsumeBool() ? 1 : 5;
            device.RefreshStatus();
            ++cyclesStarted;
            break;
        case 2: WriteSingle(device); break;
        default: WriteMultiple(device); break;
    }

    while (input.remaining_bytes() > 0) {
        const auto op = input.ConsumeIntegral<std::uint8_t>();
        if (op == kWriteOp) {
            WriteSingle(device);
        } else if (op == kRefreshOp) {
            device.RefreshStatus();
            ++cyclesStarted;
        } else if (op == kTimeoutOp) {
            device.on_timeout();
        } else {
            std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(op + 1U);
            device.process(bytes.data(), static_cast<unsigned>(bytes.size()));
        }
    }

    // At most one record per cycle started, each whole and under the record's id.
    const auto& sent = attached.controller->sendSp;
    if (sent.size() > cyclesStarted) {
        __builtin_trap();
    }
    for (const auto& call : sent) {
        if (call.dataId != 5156 || call.bytes.size() != 551) {
            __builtin_trap();
        }
    }
    const int outcome = device.ctrlResult_;
    if (outcome != -1 && outcome != 1 && outcome != 3) {
        __builtin_trap();
    }
    return 0;
}
