#include "tests/support/RtuFrames.h"
#include "tools/host/line/SerialPort.h"
#include "tools/sim/SimServer.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace kt9::sim {
namespace {

using kt9::testing::Frame;
using kt9::testing::WithCrc;

// Bounds every wait for bytes that must come; never reached when the unit works.
constexpr int kAnswerWaitMs = 5000;
// More than the quiet time that ends a frame of unknown length.
constexpr std::chrono::milliseconds kFrameGap(60);

Frame Read(std::uint16_t first, std::uint16_t count, std::uint8_t slave = 1) {
    return WithCrc({slave, 0x03, static_cast<std::uint8_t>(first >> 8U),
                    static_cast<std::uint8_t>(first & 0xFFU), 0, static_cast<std::uint8_t>(count)});
}

Frame WriteSingle(std::uint16_t address, std::uint16_t value) {
    return WithCrc({1, 0x06, static_cast<std::uint8_t>(address >> 8U),
                    static_cast<std::uint8_t>(address & 0xFFU),
                    static_cast<std::uint8_t>(value >> 8U),
                    static_cast<std::uint8_t>(value & 0xFFU)});
}

class SimulatedUnitTest : public ::testing::Test {
protected:
    void Start(Scenario scenario = {}) {
        server_.emplace(1, std::move(scenario));
        port_.emplace(server_->Port(), host::SerialSettings{});
    }

    // Sends `request` and returns exactly `size` bytes of answer.
    Frame Exchange(const Frame& request, std::size_t size) {
        EXPECT_TRUE(port_->WriteAll(request.data(), request.size()));
        Frame answer;
        std::uint8_t buffer[300];
        while (answer.size() < size) {
            pollfd fd{port_->Fd(), POLLIN, 0};
            if (poll(&fd, 1, kAnswerWaitMs) <= 0) {
                ADD_FAILURE() << "answer incomplete after " << answer.size() << " bytes";
                break;
            }
            const long got = port_->ReadSome(buffer, sizeof buffer);
            answer.insert(answer.end(), buffer, buffer + std::max(got, 0L));
        }
        return answer;
    }

    std::optional<SimServer> server_;
    std::optional<host::SerialPort> port_;
};

TEST_F(SimulatedUnitTest, AnswersWithTheImageOfARunningUnit) {
    Start();
    EXPECT_EQ(Exchange(Read(256, 2), 9), kt9::testing::ReadAnswer(1, {235, 236}));
    EXPECT_EQ(Exchange(Read(269, 1), 7), kt9::testing::ReadAnswer(1, {450}));
    EXPECT_EQ(Exchange(Read(1024, 1), 7), kt9::testing::ReadAnswer(1, {21}));
    EXPECT_EQ(Exchange(Read(1280, 2), 9), kt9::testing::ReadAnswer(1, {0, 0}));
    // Registers outside 256..1462 do not exist.
    EXPECT_EQ(Exchange(Read(255, 2), 5), kt9::testing::ExceptionAnswer(1, 0x03, 2));
    EXPECT_EQ(Exchange(Read(1462, 2), 5), kt9::testing::ExceptionAnswer(1, 0x03, 2));
}

TEST_F(SimulatedUnitTest, WritesChangeTheRegistersAndAreEchoed) {
    Start();
    EXPECT_EQ(Exchange(WriteSingle(768, 250), 8), WriteSingle(768, 250));
    const Frame multiple = WithCrc({1, 0x10, 0x03, 0x02, 0, 2, 4, 0x02, 0x08, 0, 60});
    EXPECT_EQ(Exchange(multiple, 8), kt9::testing::WriteMultipleEcho(1, 770, 2));
    EXPECT_EQ(Exchange(Read(768, 4), 13), kt9::testing::ReadAnswer(1, {250, 10, 520, 60}));
    EXPECT_EQ(server_->Unit().Register(770), 520);
}

TEST_F(SimulatedUnitTest, ScenarioStepsTakeEffectWhenTheirCycleStarts) {
    Start(ParseScenario("steps:\n  - cycle: 2\n    set: {256: 315, 1280: 1}\n", "s"));
    EXPECT_EQ(Exchange(Read(1280, 1), 7), kt9::testing::ReadAnswer(1, {0}));
    EXPECT_EQ(server_->Unit().Cycle(), 0) << "only a read of 256 starts a cycle";
    EXPECT_EQ(Exchange(Read(256, 1), 7), kt9::testing::ReadAnswer(1, {235}));
    EXPECT_EQ(Exchange(Read(1280, 1), 7), kt9::testing::ReadAnswer(1, {0}));
    EXPECT_EQ(Exchange(Read(256, 1), 7), kt9::testing::ReadAnswer(1, {315}));
    EXPECT_EQ(Exchange(Read(1280, 1), 7), kt9::testing::ReadAnswer(1, {1}));
    EXPECT_EQ(server_->Unit().Cycle(), 2);
}

TEST_F(SimulatedUnitTest, FaultsSpoilTheAnswersOfTheirCycleOnly) {
    // Each fault is limited to register 256, so a read of 257 right after
    // shows where the spoilt answer ends.
    struct FaultCase {
        const char* name;
        Frame spoilt;  // what arrives for the read of 256, register 256 = 235
    };
    const Frame sound = kt9::testing::ReadAnswer(1, {235});
    Frame garbled = sound;
    garbled.back() ^= 0x5AU;
    Frame wrongSlave = kt9::testing::ReadAnswer(2, {235});
    Frame echoed = Read(256, 1);
    echoed.insert(echoed.end(), sound.begin(), sound.end());
    const FaultCase cases[] = {
        {"silence", {}},
        {"garbled", garbled},
        {"exception", kt9::testing::ExceptionAnswer(1, 0x03, 4)},
        {"busy", kt9::testing::ExceptionAnswer(1, 0x03, 6)},
        {"wrong_slave", wrongSlave},
        {"truncated",
         Frame(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(sound.size() / 2))},
        {"slow", sound},
        {"late", sound},
        {"trickle", sound},
        {"echo", echoed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(ParseScenario(std::string("steps:\n  - cycle: 1\n    fault: ") + c.name +
                                "\n    register: 256\n    delay_ms: 20\n",
                            "s"));
        const Frame next = kt9::testing::ReadAnswer(1, {236});
        ASSERT_TRUE(port_->WriteAll(Read(256, 1).data(), 8));
        Frame expected = c.spoilt;
        expected.insert(expected.end(), next.begin(), next.end());
        EXPECT_EQ(Exchange(Read(257, 1), expected.size()), expected);
        // The next cycle is sound again.
        EXPECT_EQ(Exchange(Read(256, 1), 7), sound);
    }
}

TEST(SimulatedUnitHandleTest, TimedFaultsSayWhenTheAnswerLeaves) {
    using std::chrono::milliseconds;
    struct TimedCase {
        const char* step;
        milliseconds delay;
        milliseconds byteInterval;
        bool echo;
    };
    const TimedCase cases[] = {
        {"fault: slow", milliseconds(100), milliseconds(0), false},
        {"fault: late\n    delay_ms: 2500", milliseconds(2500), milliseconds(0), false},
        {"fault: trickle\n    delay_ms: 250", milliseconds(0), milliseconds(250), false},
        {"fault: echo", milliseconds(0), milliseconds(0), true},
    };
    const Frame request = WriteSingle(768, 250);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        SimulatedUnit unit(
            1, ParseScenario(
                   std::string("steps:\n  - cycle: 1\n    ") + c.step + "\n    cycles: 0\n", "s"));
        unit.Handle(Read(256, 1));
        const Answer answer = unit.Handle(request);
        EXPECT_EQ(answer.bytes, request) << "a write's answer echoes it";
        EXPECT_EQ(answer.delay, c.delay);
        EXPECT_EQ(answer.byteInterval, c.byteInterval);
        EXPECT_EQ(answer.echo, c.echo ? request : Frame{});
        EXPECT_EQ(unit.Register(768), 250) << "the unit did the write";
    }
}

TEST_F(SimulatedUnitTest, OtherSlavesOnTheBusAreLeftAlone) {
    Start();
    // A request to slave 2 and slave 2's answer pass by unanswered. Frames
    // on a bus are apart by at least the silent interval.
    const Frame otherAnswer = kt9::testing::ReadAnswer(2, {7});
    ASSERT_TRUE(port_->WriteAll(Read(256, 1, 2).data(), 8));
    std::this_thread::sleep_for(kFrameGap);
    ASSERT_TRUE(port_->WriteAll(otherAnswer.data(), otherAnswer.size()));
    std::this_thread::sleep_for(kFrameGap);
    EXPECT_EQ(Exchange(Read(257, 1), 7), kt9::testing::ReadAnswer(1, {236}));
    EXPECT_EQ(server_->Unit().Cycle(), 0);
}

}  // namespace
}  // namespace kt9::sim
