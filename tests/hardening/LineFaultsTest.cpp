// Faults on the line, end to end: the simulated unit (libmodbus) answers on a
// pseudo-terminal and the device reads the other end as a host would, with a
// response time-out for a quiet line. A broken cycle must ship nothing, the
// next one must complete as usual, and no shipped record may mix two cycles.
#include "record/RecordAccess.h"
#include "record/RegisterBlocks.h"
#include "tests/support/RtuFrames.h"
#include "tests/support/TestDevice.h"
#include "tools/sim/PseudoTerminal.h"
#include "tools/sim/RtuLine.h"
#include "tools/sim/SimulatedUnit.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kt9::testing {
namespace {

using sim::Fault;

// No answer of the simulated unit comes near it, even on a loaded machine
// under a sanitizer: only the faults run into it.
constexpr int kResponseTimeoutMs = 1000;
constexpr std::time_t kStart = 1735689540;  // 2024-12-31 23:59:00 UTC
// Registers that mark the cycle that wrote them: first, middle and last block.
constexpr std::uint16_t kMarkedRegisters[] = {256, 1280, 1462};
constexpr int kCycles = 4;

// The host's end of the line: requests go out on the pty, nothing else is
// touched on the way.
class PtyHost : public RecordingController {
public:
    explicit PtyHost(int fd) : fd_(fd) {}

    int SendData(SMDSPDevice& device, const unsigned char* data, unsigned size,
                 EnumParity parity) override {
        RecordingController::SendData(device, data, size, parity);
        return static_cast<int>(write(fd_, data, size));
    }

private:
    int fd_;
};

class UnitOnPty {
public:
    explicit UnitOnPty(sim::Scenario scenario)
        : unit_(1, std::move(scenario)), line_(sim::RtuLine::OnDescriptor(pty_.Master())) {
        if (pipe(stop_) != 0) {
            throw std::runtime_error("pipe");
        }
        client_ = open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (client_ < 0) {
            throw std::runtime_error("cannot open " + pty_.SlavePath());
        }
        server_ = std::thread([this] { unit_.Serve(line_, stop_[0]); });
    }
    ~UnitOnPty() {
        const char stop = 1;
        static_cast<void>(write(stop_[1], &stop, 1));
        server_.join();
        close(client_);
        close(stop_[0]);
        close(stop_[1]);
    }
    UnitOnPty(const UnitOnPty&) = delete;
    UnitOnPty& operator=(const UnitOnPty&) = delete;

    int Client() const { return client_; }

private:
    sim::PseudoTerminal pty_;
    sim::SimulatedUnit unit_;
    sim::RtuLine line_;
    int stop_[2] = {-1, -1};
    int client_ = -1;
    std::thread server_;
};

// Counts the framework's error callbacks, which the device leaves as they are.
class CountingDevice : public TestDevice {
public:
    int on_error() override {
        ++errors;
        return TestDevice::on_error();
    }
    int errors = 0;
};

// One poll cycle: feeds the device what arrives until it awaits nothing more.
void RunCycle(TestDevice& device, int fd) {
    device.RefreshStatus();
    unsigned char buffer[512];
    while (device.IsProcessing()) {
        pollfd ready{fd, POLLIN, 0};
        const int events = poll(&ready, 1, kResponseTimeoutMs);
        ASSERT_GE(events, 0) << std::strerror(errno);
        if (events == 0) {
            device.on_timeout();
            continue;
        }
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            device.process(buffer, static_cast<unsigned>(got));
        }
    }
}

std::string ValueAnswer(const TestDevice& device) {
    try {
        device.Get_Value(0, "1#回风温度");
    } catch (const std::out_of_range& answer) {
        return answer.what();
    }
    return "no exception";
}

std::uint16_t Mark(int cycle) {
    return static_cast<std::uint16_t>(100 * cycle);
}

// The record offset of a polled register.
std::size_t OffsetOf(std::uint16_t address) {
    for (const auto& block : kRegisterBlocks) {
        if (address >= block.firstRegister && address < block.firstRegister + block.count) {
            return block.recordOffset +
                   2U * static_cast<std::size_t>(address - block.firstRegister);
        }
    }
    throw std::logic_error("register not polled");
}

struct FaultCase {
    const char* name;
    Fault fault;
    std::optional<int> faultRegister;  // only requests starting here are spoiled
    int faultCycles;                   // from cycle 2 on
    const char* lineError;
};

const FaultCase kFaultCases[] = {
    {"Silence", Fault::Silence, std::nullopt, 1, "response time-out"},
    {"Garbled", Fault::Garbled, std::nullopt, 1, "bad CRC"},
    {"ExceptionAnswer", Fault::Exception, std::nullopt, 1, "exception answer, code 4"},
    {"Busy", Fault::Busy, std::nullopt, 1, "exception answer, code 6"},
    {"WrongSlave", Fault::WrongSlave, std::nullopt, 1, "answer from slave 2, expected 1"},
    {"Truncated", Fault::Truncated, 1355, 1, "response time-out"},
    {"StopsMidCycleAndComesBack", Fault::Silence, 1280, 2, "response time-out"},
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class LineFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(LineFaults, BrokenCyclesShipNothingAndTheNextCompletes) {
    const FaultCase& c = GetParam();
    sim::Scenario scenario;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        sim::ScenarioStep step;
        step.cycle = cycle;
        for (std::uint16_t address : kMarkedRegisters) {
            step.writes.emplace_back(address, Mark(cycle));
        }
        if (cycle == 2) {
            step.fault = c.fault;
            step.faultCycles = c.faultCycles;
            step.faultRegister = c.faultRegister;
        }
        scenario.steps.push_back(step);
    }
    UnitOnPty unit(std::move(scenario));
    FakeClock clock(kStart);
    auto host = std::make_shared<PtyHost>(unit.Client());
    CountingDevice device;
    device.Init(host, 12, Json::Value());

    std::vector<int> shippedCycles;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        const bool broken = cycle >= 2 && cycle < 2 + c.faultCycles;
        const int errorsBefore = device.errors;
        const std::size_t sentBefore = host->sendSp.size();
        const std::size_t framesBefore = host->sentFrames.size();
        if (cycle == 2) {
            // Sixty seconds after the last completion the data are still fresh.
            clock.Set(kStart + 60);
            EXPECT_EQ(ValueAnswer(device), "不支持变量");
        }
        RunCycle(device, unit.Client());

        if (broken) {
            ASSERT_EQ(device.errors, errorsBefore + 1) << "cycle " << cycle;
            ASSERT_FALSE(host->lineErrors.empty());
            EXPECT_EQ(host->lineErrors.back(), c.lineError);
            EXPECT_EQ(host->sendSp.size(), sentBefore) << "cycle " << cycle;
            clock.Set(kStart + 61);
            EXPECT_EQ(ValueAnswer(device), "数据已超时");
        } else {
            EXPECT_EQ(device.errors, errorsBefore) << "cycle " << cycle;
            ASSERT_EQ(host->sendSp.size(), sentBefore + 1) << "cycle " << cycle;
            EXPECT_EQ(ValueAnswer(device), "不支持变量");
            shippedCycles.push_back(cycle);
        }
        // Each block asked once, in order: nothing is sent twice.
        const std::size_t frames = host->sentFrames.size() - framesBefore;
        ASSERT_LE(frames, kRegisterBlocks.size());
        for (std::size_t i = 0; i < frames; ++i) {
            const auto request = ParseRequest(host->sentFrames[framesBefore + i]);
            ASSERT_TRUE(request.has_value());
            EXPECT_EQ(request->address, kRegisterBlocks[i].firstRegister) << "cycle " << cycle;
        }
    }

    ASSERT_EQ(host->sendSp.size(), shippedCycles.size());
    EXPECT_EQ(host->history.size(), shippedCycles.size());
    for (std::size_t i = 0; i < shippedCycles.size(); ++i) {
        KT9_RS_Data_t record{};
        ASSERT_EQ(host->sendSp[i].bytes.size(), sizeof record);
        std::memcpy(&record, host->sendSp[i].bytes.data(), sizeof record);
        for (std::uint16_t address : kMarkedRegisters) {
            EXPECT_EQ(WordAt(record, OffsetOf(address)), Mark(shippedCycles[i]))
                << "record " << i << ", register " << address;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, LineFaults, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kt9::testing
