// Requests from the host with any code, input bytes, lengths and output capacity.
#include "fuzz/FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using kt9::testing::AttachedDevice;

// The codes the device handles itself; anything else goes to the framework.
constexpr std::array<int, 6> kCodes{206, 210, 310, 320, 801, 803};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    kt9::fuzzing::SilenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    AttachedDevice attached;
    auto& device = attached.device;
    device.b_mode_ = input.ConsumeBool() ? 1 : 5;
    if (input.ConsumeBool()) {
        auto image = kt9::testing::RegisterImage::AddressPattern();
        kt9::testing::RunPollCycle(device, *attached.controller, image);
    }

    const int code = input.ConsumeBool()
                         ? kCodes[input.ConsumeIntegralInRange<std::size_t>(0, kCodes.size() - 1)]
                         : input.ConsumeIntegral<int>();
    // The capacity claimed, and whether it is honest: negative and null are the
    // host's mistakes the device must survive.
    const int outLen = input.ConsumeIntegralInRange<int>(-4, 8192);
    const bool nullOut = input.ConsumeIntegralInRange<int>(0, 15) == 0;
    const bool negativeIn = input.ConsumeIntegralInRange<int>(0, 15) == 0;
    const bool nullIn = input.ConsumeIntegralInRange<int>(0, 15) == 0;
    const std::vector<std::uint8_t> in = input.ConsumeRemainingBytes<std::uint8_t>();

    // Exactly as many bytes as claimed, so a write past them is caught.
    const std::size_t capacity = outLen > 0 ? static_cast<std::size_t>(outLen) : 0;
    const std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[capacity]);
    const std::unique_ptr<std::uint8_t[]> inCopy(new std::uint8_t[in.size()]);
    std::copy(in.begin(), in.end(), inCopy.get());
    const int inLen = negativeIn ? -static_cast<int>(in.size()) - 1 : static_cast<int>(in.size());

    int outSize = -7;
    const int result = device.DeviceIoControl(code, nullIn ? nullptr : inCopy.get(), inLen,
                                              nullOut ? nullptr : out.get(), outLen, outSize);
    // A copied snapshot must fit the buffer it was copied into.
    if (code == 801 && result == 0 && (nullOut || outSize < 0 || outSize > outLen)) {
        __builtin_trap();
    }
    return 0;
}
