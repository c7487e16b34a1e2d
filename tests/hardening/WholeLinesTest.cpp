// The poll path and the request path print at the same time, as a host with
// a serial reader thread and a request thread drives them: every diagnostic
// line must reach standard output whole.
#include "tests/support/RtuFrames.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kt9::testing {
namespace {

constexpr int kRounds = 20000;
constexpr int kRequests = 20000;
constexpr int kRefuseEvery = 10;  // of the poll cycles, so the stand-in prints too

// A line on which the unit answers every request at once, or refuses the
// first block of a cycle. Keeps no record of what passes, so that tens of
// thousands of rounds stay small.
class AnsweringLine : public RecordingController {
public:
    int SendData(SMDSPDevice& device, const unsigned char* data, unsigned size,
                 EnumParity /*parity*/) override {
        const Frame request(data, data + size);
        Frame answer = refuse ? ExceptionAnswer(1, 0x03, 0x04) : *image.Answer(request);
        device.process(answer.data(), static_cast<unsigned>(answer.size()));
        return static_cast<int>(size);
    }
    bool SendSP(SMDVDevice& /*device*/, int /*dataId*/, const unsigned char* /*data*/,
                unsigned /*size*/, bool /*urgent*/) override {
        ++rounds;
        return true;
    }
    bool SaveDeviceHistory(SMDVDevice& /*device*/, const unsigned char* /*data*/,
                           unsigned /*size*/) override {
        return true;
    }
    unsigned char DoBatchCheckThreshold(SMDVDevice& /*device*/,
                                        const std::vector<rule_value>& /*values*/) override {
        return 0;
    }
    void OnLineError(SMDSPDevice& /*device*/, const std::string& /*what*/) override {}

    RegisterImage image = RegisterImage::AddressPattern();
    bool refuse = false;
    int rounds = 0;  // poll thread only
};

TEST(WholeLines, PollAndRequestLinesNeverMix) {
    FakeClock clock(1735689540);  // 2024-12-31 23:59:00 UTC
    auto line = std::make_shared<AnsweringLine>();
    TestDevice device;
    device.Init(line, 12, Json::Value());
    // No reporting pass: the rounds and requests themselves are what prints.
    device.b_mode_ = 2;

    ::testing::internal::CaptureStdout();
    int refused = 0;
    std::thread poll([&] {
        for (int cycle = 1; line->rounds < kRounds; ++cycle) {
            line->refuse = cycle % kRefuseEvery == 0;
            refused += line->refuse ? 1 : 0;
            device.RefreshStatus();
        }
    });
    std::thread requests([&device] {
        std::vector<char> out(1 << 16);
        for (int request = 0; request < kRequests; ++request) {
            int outSize = 0;
            device.DeviceIoControl(801, nullptr, 0, out.data(), static_cast<int>(out.size()),
                                   outSize);
        }
    });
    poll.join();
    requests.join();
    const std::string out = ::testing::internal::GetCapturedStdout();

    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    std::map<std::string, int> lines;
    std::istringstream stream(out);
    for (std::string text; std::getline(stream, text);) {
        ++lines[text];
    }
    const std::map<std::string, int> expected = {
        {"rvSize is 0", kRounds},
        {"KT9_RS::DeviceIoControl 801", kRequests},
        {"SPModbus get error", refused},
    };
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace kt9::testing
