// Requests from the host with any code, input bytes, lengths and output capacity.
//
// A device and its poll cycle cost a hundred times more than a request, so
// the four starting states an input can pick (mode 1 or 5, polled or not) are
// built once, and what a request changes is undone after it.
#include "fuzz/FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using kt9::testing::AttachedDevice;
using kt9::testing::RegisterImage;

// The codes the device handles itself; anything else goes to the framework.
constexpr std::array<int, 6> kCodes{206, 210, 310, 320, 801, 803};

// Answers the register writes; they would change the image the polls read.
RegisterImage& EchoImage() {
    static RegisterImage image;
    return image;
}

// A device in one starting state, with its recording host.
class Start {
public:
    Start(int mode, bool polled) {
        auto& device = attached_.device;
        device.b_mode_ = mode;
        if (polled) {
            kt9::testing::RunPollCycle(device, *attached_.controller,
                                       kt9::fuzzing::AddressPatternImage());
        }
        // The first snapshot request may build the snapshot; every input finds it built.
        device.GenJsonData();
        attached_.controller->Clear();
        pollStep_ = device.pollStep_;
    }

    kt9::testing::TestDevice& Device() { return attached_.device; }

    // Puts the device back as it stood before the request.
    void Restore() {
        auto& device = attached_.device;
        auto& host = *attached_.controller;
        // A register write leaves its exchange open: the echo closes it, and
        // the device must take its own write's echo as a success.
        if (!host.sentFrames.empty()) {
            auto echo = EchoImage().Answer(host.sentFrames.back());
            if (!echo) {
                __builtin_trap();
            }
            device.process(echo->data(), static_cast<unsigned>(echo->size()));
            if (device.ctrlResult_ != 1) {
                __builtin_trap();
            }
        }
        host.Clear();
        device.pollStep_ = pollStep_;
        device.ctrlResult_ = -1;
        device.ctrlExpect_ = -1;
    }

private:
    AttachedDevice attached_;
    int pollStep_ = 0;
};

Start& StartFor(bool mode1, bool polled) {
    static Start starts[2][2] = {{{5, false}, {5, true}}, {{1, false}, {1, true}}};
    return starts[mode1 ? 1 : 0][polled ? 1 : 0];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    kt9::fuzzing::SilenceStdout();
    StartFor(false, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool mode1 = input.ConsumeBool();
    const bool polled = input.ConsumeBool();
    Start& start = StartFor(mode1, polled);
    auto& device = start.Device();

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
    start.Restore();
    return 0;
}
