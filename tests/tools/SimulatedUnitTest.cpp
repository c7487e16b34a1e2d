/*
 * Tests simulated Modbus units by sending them RTU frames and comparing the answers byte for byte.
 * The fixture starts a SimServer, opens a SerialPort on the port it offers and runs requests
 * through Exchange, while each unit keeps its own registers, scenario and cycle count. Reading
 * from register 256 starts a unit's next cycle, so the order of the reads decides which scenario
 * step is in force. Where no answer is due, a test pauses or waits for the trace before it sends
 * the next frame, so that the two are not taken for one. Timing and address rules are tested on
 * SimulatedUnit and UnitSet directly, without a line.
 */
#include "tests/support/RtuFrames.h"
#include "tests/tools/TraceFile.h"
#include "tools/host/line/SerialPort.h"
#include "tools/sim/SimServer.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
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

// Builds a request for function 3, read holding registers: Read(256, 2) gives 01 03 01 00 00 02
// and the CRC, 8 bytes. The high byte of the count is fixed at 0, so `count` must stay below 256.
// The answer has 5 + 2 * count bytes, which is where the sizes 7, 9 and 13 passed to Exchange come
// from.
Frame Read(std::uint16_t first, std::uint16_t count, std::uint8_t slave = 1) {
    return WithCrc({slave, 0x03, static_cast<std::uint8_t>(first >> 8U),
                    static_cast<std::uint8_t>(first & 0xFFU), 0, static_cast<std::uint8_t>(count)});
}

// Builds a request for function 6, write single register: WriteSingle(768, 250) gives 01 06 03 00
// 00 FA and the CRC. A unit confirms the write by repeating the frame, so the tests use the same
// call for the expected answer. Slave 0 makes it a broadcast.
Frame WriteSingle(std::uint16_t address, std::uint16_t value, std::uint8_t slave = 1) {
    return WithCrc({slave, 0x06, static_cast<std::uint8_t>(address >> 8U),
                    static_cast<std::uint8_t>(address & 0xFFU),
                    static_cast<std::uint8_t>(value >> 8U),
                    static_cast<std::uint8_t>(value & 0xFFU)});
}

class SimulatedUnitTest : public ::testing::Test {
protected:
    // Most tests need a single unit, which gets slave address 1, the default of Read and
    // WriteSingle.
    void Start(Scenario scenario = {}) { Start({UnitSpec{1, std::move(scenario)}}); }
    void Start(std::vector<UnitSpec> units) {
        // Start may run more than once in a test. The old port is closed first, because emplace
        // destroys the old server it is connected to before it builds the new one.
        port_.reset();
        LineServer::Options options;
        options.trace = &trace_.Trace();
        server_.emplace(std::move(units), options);
        port_.emplace(server_->Port(), host::SerialSettings{});
    }

    // Sends `request` and returns exactly `size` bytes of answer.
    Frame Exchange(const Frame& request, std::size_t size) {
        EXPECT_TRUE(port_->WriteAll(request.data(), request.size()));
        Frame answer;
        std::uint8_t buffer[300];
        // The bytes may arrive in several pieces, so reading goes on until enough are there. A
        // piece is appended whole: surplus bytes that come with it make the answer longer than
        // `size`, and the caller's comparison fails.
        while (answer.size() < size) {
            pollfd fd{port_->Fd(), POLLIN, 0};
            // The limit applies to each wait, not to the whole answer. On a timeout or a poll
            // error the part received so far is returned, so the caller's comparison shows it as
            // well.
            if (poll(&fd, 1, kAnswerWaitMs) <= 0) {
                ADD_FAILURE() << "answer incomplete after " << answer.size() << " bytes";
                break;
            }
            const long got = port_->ReadSome(buffer, sizeof buffer);
            // A negative result of ReadSome counts as no bytes and the loop polls again.
            answer.insert(answer.end(), buffer, buffer + std::max(got, 0L));
        }
        return answer;
    }

    // A frame's line is in once the unit has judged it.
    kt9::testing::TraceFile trace_;
    // Members are destroyed in reverse order: the port closes first, then the server goes, and
    // last trace_, to which the server was given a pointer.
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
    // The first register asked for exists and the second, 1463, does not. The request is refused
    // as a whole with exception 2, illegal data address, in a frame of 5 bytes.
    EXPECT_EQ(Exchange(Read(1462, 2), 5), kt9::testing::ExceptionAnswer(1, 0x03, 2));
}

TEST_F(SimulatedUnitTest, WritesChangeTheRegistersAndAreEchoed) {
    Start();
    EXPECT_EQ(Exchange(WriteSingle(768, 250), 8), WriteSingle(768, 250));
    // Function 0x10, write multiple registers: start 0x0302 = 770, 2 registers, 4 data bytes,
    // values 0x0208 = 520 and 60. The answer repeats only the start and the count, so it has 8
    // bytes.
    const Frame multiple = WithCrc({1, 0x10, 0x03, 0x02, 0, 2, 4, 0x02, 0x08, 0, 60});
    EXPECT_EQ(Exchange(multiple, 8), kt9::testing::WriteMultipleEcho(1, 770, 2));
    // Reads both writes back at once: 768 from the single write, 770 and 771 from the multiple
    // one. Register 769 in between was not written and still holds 10.
    EXPECT_EQ(Exchange(Read(768, 4), 13), kt9::testing::ReadAnswer(1, {250, 10, 520, 60}));
    EXPECT_EQ(server_->Unit().Register(770), 520);
}

TEST_F(SimulatedUnitTest, ScenarioStepsTakeEffectWhenTheirCycleStarts) {
    Start(ParseScenario("steps:\n  - cycle: 2\n    set: {256: 315, 1280: 1}\n", "s"));
    // No cycle has started yet, so 1280 still has its initial value.
    EXPECT_EQ(Exchange(Read(1280, 1), 7), kt9::testing::ReadAnswer(1, {0}));
    EXPECT_EQ(server_->Unit().Cycle(), 0) << "only a read of 256 starts a cycle";
    EXPECT_EQ(Exchange(Read(256, 1), 7), kt9::testing::ReadAnswer(1, {235}));
    EXPECT_EQ(Exchange(Read(1280, 1), 7), kt9::testing::ReadAnswer(1, {0}));
    // The second read of 256 starts cycle 2, and the step's writes are made before the answer is
    // put together: this very answer already carries 315.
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
    // Changes only the last byte, which belongs to the CRC, so the data are intact but the
    // checksum no longer fits.
    garbled.back() ^= 0x5AU;
    Frame wrongSlave = kt9::testing::ReadAnswer(2, {235});
    Frame echoed = Read(256, 1);
    // The request comes back first and the answer follows: 8 + 7 = 15 bytes.
    echoed.insert(echoed.end(), sound.begin(), sound.end());
    // The truncated answer keeps 7 / 2 = 3 bytes. The faults slow, late and trickle change only
    // when bytes are sent, so the bytes are those of the sound answer.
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
        // Each case gets a new server, so its first read of 256 is cycle 1 again. The step sets no
        // "cycles", and the fault is over by the second read of 256.
        Start(ParseScenario(std::string("steps:\n  - cycle: 1\n    fault: ") + c.name +
                                "\n    register: 256\n    delay_ms: 20\n",
                            "s"));
        const Frame next = kt9::testing::ReadAnswer(1, {236});
        // The answer is not read yet. It is collected together with that of the next request,
        // which shows a missing or shortened answer without waiting for a timeout.
        ASSERT_TRUE(port_->WriteAll(Read(256, 1).data(), 8));
        Frame expected = c.spoilt;
        expected.insert(expected.end(), next.begin(), next.end());
        // Reading 257 starts no cycle, so the faulty step is still in force, but its "register:
        // 256" leaves this answer sound. For silence the expected bytes are these 7 alone.
        EXPECT_EQ(Exchange(Read(257, 1), expected.size()), expected);
        // The next cycle is sound again.
        EXPECT_EQ(Exchange(Read(256, 1), 7), sound);
    }
}

// Calls Handle directly and checks the times noted in the Answer, so even the delay of 2500 ms
// costs the test no time.
TEST(SimulatedUnitHandleTest, TimedFaultsSayWhenTheAnswerLeaves) {
    using std::chrono::milliseconds;
    struct TimedCase {
        const char* step;
        milliseconds delay;
        milliseconds byteInterval;
        bool echo;
    };
    // The same "delay_ms" means a wait before the answer for slow and late, but a pause between
    // bytes for trickle. The first case gives none and gets the default of 100 ms.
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
        // Starts cycle 1 and with it the step; before that no fault would be in force. The answer
        // to this read is not of interest.
        unit.Handle(Read(256, 1));
        // The step names no register, so its fault also applies to a write to 768.
        const Answer answer = unit.Handle(request);
        EXPECT_EQ(answer.bytes, request) << "a write's answer echoes it";
        EXPECT_EQ(answer.delay, c.delay);
        EXPECT_EQ(answer.byteInterval, c.byteInterval);
        // The echo is kept apart from the answer bytes and is empty for the other faults.
        EXPECT_EQ(answer.echo, c.echo ? request : Frame{});
        EXPECT_EQ(unit.Register(768), 250) << "the unit did the write";
    }
}

TEST_F(SimulatedUnitTest, OtherSlavesOnTheBusAreLeftAlone) {
    Start();
    // A request to slave 2 and slave 2's answer pass by unanswered. Frames
    // on a bus are apart by at least the silent interval, which ends a frame
    // of unknown length: each goes once the one before is judged.
    const Frame otherAnswer = kt9::testing::ReadAnswer(2, {7});
    ASSERT_TRUE(port_->WriteAll(Read(256, 1, 2).data(), 8));
    ASSERT_TRUE(trace_.WaitForLines(1));
    ASSERT_TRUE(port_->WriteAll(otherAnswer.data(), otherAnswer.size()));
    ASSERT_TRUE(trace_.WaitForLines(2));
    // Had the unit answered for slave 2, those bytes would arrive first and the comparison would
    // fail.
    EXPECT_EQ(Exchange(Read(257, 1), 7), kt9::testing::ReadAnswer(1, {236}));
    // The read of 256 addressed to slave 2 must not start a cycle on slave 1.
    EXPECT_EQ(server_->Unit().Cycle(), 0);
}

TEST_F(SimulatedUnitTest, EverySlaveAnswersFromItsOwnImageAndScenario) {
    Start({UnitSpec{1, ParseScenario("steps:\n  - cycle: 1\n    set: {256: 301}\n", "a")},
           UnitSpec{2, ParseScenario("steps:\n  - cycle: 1\n    set: {256: 302}\n", "b")},
           UnitSpec{5, {}}});
    // The units are asked in the order 2, 1, 5, not in the order they were given, and each answers
    // with its own reading. Unit 5 has no scenario and keeps 235.
    EXPECT_EQ(Exchange(Read(256, 2, 2), 9), kt9::testing::ReadAnswer(2, {302, 236}));
    EXPECT_EQ(Exchange(Read(256, 2, 1), 9), kt9::testing::ReadAnswer(1, {301, 236}));
    EXPECT_EQ(Exchange(Read(256, 2, 5), 9), kt9::testing::ReadAnswer(5, {235, 236}));
    // A write changes the image of the slave it is addressed to only.
    EXPECT_EQ(Exchange(WriteSingle(768, 250, 2), 8), WriteSingle(768, 250, 2));
    EXPECT_EQ(Exchange(Read(768, 1, 1), 7), kt9::testing::ReadAnswer(1, {240}));
    EXPECT_EQ(Exchange(Read(768, 1, 2), 7), kt9::testing::ReadAnswer(2, {250}));
    EXPECT_EQ(server_->Unit(2).Register(768), 250);
    EXPECT_EQ(server_->Unit(5).Register(768), 240);
    EXPECT_THROW(server_->Unit(3), std::out_of_range);
    // A slave not served leaves the request unanswered.
    ASSERT_TRUE(port_->WriteAll(Read(256, 1, 3).data(), 8));
    // No answer will come to wait for, so a pause longer than the silent interval lets the server
    // finish with this frame before the next one is sent.
    std::this_thread::sleep_for(kFrameGap);
    EXPECT_EQ(Exchange(Read(257, 1, 5), 7), kt9::testing::ReadAnswer(5, {236}));
}

TEST_F(SimulatedUnitTest, EachSlaveCountsItsOwnCycles) {
    const Scenario shared = ParseScenario("steps:\n  - cycle: 2\n    set: {256: 315}\n", "s");
    Start({UnitSpec{1, shared}, UnitSpec{2, shared}});
    EXPECT_EQ(Exchange(Read(256, 1, 1), 7), kt9::testing::ReadAnswer(1, {235}));
    EXPECT_EQ(Exchange(Read(256, 1, 1), 7), kt9::testing::ReadAnswer(1, {315}));
    // Cycle 3 has no step of its own. A value set by an earlier step stays in the register.
    EXPECT_EQ(Exchange(Read(256, 1, 1), 7), kt9::testing::ReadAnswer(1, {315}));
    // Three reads of slave 1 leave slave 2 at its first cycle.
    EXPECT_EQ(Exchange(Read(256, 1, 2), 7), kt9::testing::ReadAnswer(2, {235}));
    EXPECT_EQ(server_->Unit(1).Cycle(), 3);
    EXPECT_EQ(server_->Unit(2).Cycle(), 1);
    EXPECT_EQ(Exchange(Read(256, 1, 2), 7), kt9::testing::ReadAnswer(2, {315}));
    EXPECT_EQ(server_->Unit(2).Cycle(), 2);
}

TEST_F(SimulatedUnitTest, AStepNamingASlaveHappensToThatSlaveOnly) {
    // Played by both slaves: silence on slave 2's cycle 1 and a new reading
    // on slave 1's cycle 2; slave 2's garbled cycle 2 is for every slave.
    const Scenario shared = ParseScenario(R"(
steps:
  - cycle: 1
    slave: 2
    fault: silence
    register: 256
  - cycle: 2
    slave: 1
    set: {256: 280}
  - cycle: 2
    fault: garbled
    register: 257
)",
                                          "s");
    // Both units get a copy of the same scenario, and each picks the steps that name it or name no
    // slave.
    Start({UnitSpec{1, shared}, UnitSpec{2, shared}});
    const Frame sound1 = kt9::testing::ReadAnswer(1, {235});
    EXPECT_EQ(Exchange(Read(256, 1, 1), 7), sound1) << "slave 1 does not fall silent";
    // Slave 2's answer to 256 never comes: the next bytes are those of 257.
    ASSERT_TRUE(port_->WriteAll(Read(256, 1, 2).data(), 8));
    // Leaves time for an answer that should not come. If one did, its bytes would be read below in
    // place of those for 257.
    std::this_thread::sleep_for(kFrameGap * 3);
    EXPECT_EQ(Exchange(Read(257, 1, 2), 7), kt9::testing::ReadAnswer(2, {236}));
    EXPECT_EQ(Exchange(Read(256, 1, 1), 7), kt9::testing::ReadAnswer(1, {280}));
    // This starts slave 2's cycle 2, in which the garbled step applies but only to register 257,
    // so 256 is still answered soundly.
    EXPECT_EQ(Exchange(Read(256, 1, 2), 7), kt9::testing::ReadAnswer(2, {235}))
        << "the new reading is slave 1's only";
    Frame garbled = kt9::testing::ReadAnswer(2, {236});
    garbled.back() ^= 0x5AU;
    EXPECT_EQ(Exchange(Read(257, 1, 2), 7), garbled);
}

TEST_F(SimulatedUnitTest, EveryUnitCarriesOutABroadcastWithoutAnswering) {
    Start({UnitSpec{1, {}}, UnitSpec{2, {}}});
    // Slave 0 is the Modbus broadcast address: every unit carries out the write and none may
    // answer, since their answers would collide on the bus.
    ASSERT_TRUE(port_->WriteAll(WriteSingle(768, 222, 0).data(), 8));
    std::this_thread::sleep_for(kFrameGap);
    // Nothing answered the broadcast: the next bytes are the read's answer.
    EXPECT_EQ(Exchange(Read(768, 1, 2), 7), kt9::testing::ReadAnswer(2, {222}));
    EXPECT_EQ(server_->Unit(1).Register(768), 222);
}

TEST(UnitSetTest, RefusesAnAddressOutsideTheBusOrTakenTwice) {
    struct Case {
        std::vector<int> slaves;
        const char* message;
    };
    // In the third case a valid address comes before the bad one, and in the last the two equal
    // addresses are not next to each other, so a check of neighbours in the given order would miss
    // them.
    const Case cases[] = {
        {{}, "no simulated unit to serve"},
        {{0}, "slave address 0 is outside 1..247"},
        {{1, 248}, "slave address 248 is outside 1..247"},
        {{3, 1, 3}, "two simulated units at slave address 3"},
    };
    for (const auto& c : cases) {
        std::vector<UnitSpec> units;
        for (const int slave : c.slaves) {
            units.push_back(UnitSpec{slave, {}});
        }
        try {
            const UnitSet set(std::move(units));
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(c.slaves);
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // Given as 9, 4 but listed by ascending address, so 4 is at index 0 and 9 at index 1.
    const UnitSet set({UnitSpec{9, {}}, UnitSpec{4, {}}});
    ASSERT_EQ(set.Members().size(), 2U);
    EXPECT_EQ(set.Members()[0]->Slave(), 4);
    EXPECT_EQ(set.Find(9), set.Members()[1]);
    // A free address gives a null pointer, which callers must check.
    EXPECT_EQ(set.Find(5), nullptr);
}

}  // namespace
}  // namespace kt9::sim
