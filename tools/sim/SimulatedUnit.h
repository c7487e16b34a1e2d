#pragma once

#include "tools/sim/RtuLine.h"
#include "tools/sim/Scenario.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct _modbus_mapping_t;

namespace kt9::sim {

// The simulated air-conditioning unit: a Modbus RTU slave holding registers
// 256..1462 (functions 03, 06 and 16) that plays a scenario as it is polled.
class SimulatedUnit {
public:
    using Log = std::function<void(const std::string&)>;

    explicit SimulatedUnit(int slave = 1, Scenario scenario = {}, Log log = {});
    ~SimulatedUnit();
    SimulatedUnit(const SimulatedUnit&) = delete;
    SimulatedUnit& operator=(const SimulatedUnit&) = delete;

    // Answers requests on `line` until `stopFd` becomes readable (-1: never)
    // or the line fails. Returns an empty text when stopped, else the failure.
    std::string Serve(RtuLine& line, int stopFd);

    // Cycles started so far (reads of register 256).
    int Cycle() const;
    std::uint16_t Register(int address) const;

private:
    struct ActiveFault {
        Fault fault;
        int untilCycle;  // first cycle without the fault; 0: never ends
        std::optional<int> onlyRegister;
    };
    struct MappingFree {
        void operator()(_modbus_mapping_t* mapping) const;
    };

    void Handle(RtuLine& line, const std::uint8_t* request, int length);
    void StartCycle();
    std::optional<Fault> FaultFor(int firstRegister) const;
    void AnswerWithFault(RtuLine& line, Fault fault, const std::uint8_t* request, int length);

    const int slave_;
    const Scenario scenario_;
    const Log log_;
    mutable std::mutex mutex_;  // guards the registers and the cycle state
    std::unique_ptr<_modbus_mapping_t, MappingFree> mapping_;
    int cycle_ = 0;
    std::optional<ActiveFault> fault_;
};

}  // namespace kt9::sim
