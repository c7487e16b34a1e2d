#pragma once

#include "tools/common/UniqueFd.h"
#include "tools/sim/LineServer.h"
#include "tools/sim/PseudoTerminal.h"
#include "tools/sim/SimulatedUnit.h"
#include "tools/sim/UnitSet.h"

#include <string>
#include <thread>
#include <vector>

namespace kt9::sim {

// Simulated units served by a thread of this process on a fresh
// pseudo-terminal, one per slave address, each with its own image and
// scenario; clients open Port(). Stops and joins when destroyed.
class SimServer {
public:
    explicit SimServer(int slave = 1, Scenario scenario = {}, LineServer::Options serving = {});
    // Throws std::invalid_argument when there is no unit or two share an address.
    explicit SimServer(std::vector<UnitSpec> units, LineServer::Options serving = {});
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    const std::string& Port() const { return pty_.SlavePath(); }
    // The unit with the lowest address (the only one, usually).
    const SimulatedUnit& Unit() const { return *units_.Members().front(); }
    // Throws std::out_of_range when no unit is at `slave`.
    const SimulatedUnit& Unit(int slave) const;

private:
    PseudoTerminal pty_;
    UnitSet units_;
    LineServer server_;
    tools::UniqueFd stopRead_;
    tools::UniqueFd stopWrite_;
    std::thread thread_;
};

}  // namespace kt9::sim
