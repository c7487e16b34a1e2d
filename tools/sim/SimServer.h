#pragma once

#include "tools/common/UniqueFd.h"
#include "tools/sim/LineServer.h"
#include "tools/sim/PseudoTerminal.h"
#include "tools/sim/SimulatedUnit.h"

#include <string>
#include <thread>

namespace kt9::sim {

// A simulated unit served by a thread of this process on a fresh
// pseudo-terminal; clients open Port(). Stops and joins when destroyed.
class SimServer {
public:
    explicit SimServer(int slave = 1, Scenario scenario = {}, LineServer::Options serving = {});
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    const std::string& Port() const { return pty_.SlavePath(); }
    const SimulatedUnit& Unit() const { return unit_; }

private:
    PseudoTerminal pty_;
    SimulatedUnit unit_;
    LineServer server_;
    tools::UniqueFd stopRead_;
    tools::UniqueFd stopWrite_;
    std::thread thread_;
};

}  // namespace kt9::sim
