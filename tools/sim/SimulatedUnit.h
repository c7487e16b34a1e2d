#pragma once

#include "tools/sim/ReplyBuilder.h"
#include "tools/sim/RtuLine.h"
#include "tools/sim/Scenario.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kt9::sim {

// What the unit puts on the line for one request, and when.
struct Answer {
    std::vector<std::uint8_t> echo;             // first, as the request's bytes come back
    std::vector<std::uint8_t> bytes;            // the answer itself; empty: none
    std::chrono::milliseconds delay{0};         // before the answer's first byte
    std::chrono::milliseconds byteInterval{0};  // not 0: one byte at a time
};

// The simulated air-conditioning unit: a Modbus RTU slave holding registers
// 256..1462 (functions 03, 06 and 16) that plays a scenario as it is polled.
class SimulatedUnit {
public:
    using Log = std::function<void(const std::string&)>;

    explicit SimulatedUnit(int slave = 1, Scenario scenario = {}, Log log = {});
    ~SimulatedUnit();
    SimulatedUnit(const SimulatedUnit&) = delete;
    SimulatedUnit& operator=(const SimulatedUnit&) = delete;

    int Slave() const { return slave_; }

    // The answer to a request for this slave or a broadcast, CRC checked.
    Answer Handle(const std::vector<std::uint8_t>& request);

    // Answers requests on `line`, unpaced, until `stopFd` becomes readable
    // (-1: never) or the line fails. Returns an empty text when stopped,
    // else the failure.
    std::string Serve(RtuLine& line, int stopFd);

    // Cycles started so far (reads of register 256).
    int Cycle() const;
    std::uint16_t Register(int address) const;

private:
    struct ActiveFault {
        Fault fault;
        int untilCycle;  // first cycle without the fault; 0: never ends
        std::optional<int> onlyRegister;
        std::chrono::milliseconds delay;
    };
    struct MappingFree {
        void operator()(modbus_mapping_t* mapping) const;
    };

    void StartCycle();
    std::optional<ActiveFault> FaultFor(int firstRegister) const;
    Answer WithFault(const ActiveFault& fault, const std::vector<std::uint8_t>& request);

    const int slave_;
    const Scenario scenario_;
    const Log log_;
    mutable std::mutex mutex_;  // guards the registers and the cycle state
    std::unique_ptr<modbus_mapping_t, MappingFree> mapping_;
    ReplyBuilder replies_;
    int cycle_ = 0;
    std::optional<ActiveFault> fault_;
};

}  // namespace kt9::sim
