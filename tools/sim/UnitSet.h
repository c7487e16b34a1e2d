#pragma once

#include "tools/sim/Scenario.h"
#include "tools/sim/SimulatedUnit.h"

#include <memory>
#include <vector>

namespace kt9::sim {

// One simulated unit of a line: its slave address and the scenario it plays
// (a step naming another slave is not its to play).
struct UnitSpec {
    int slave = 1;
    Scenario scenario;
};

// The units one line serves: an image and a scenario per slave address.
class UnitSet {
public:
    // Throws std::invalid_argument when there is no unit, or an address is
    // outside 1..247 or comes twice.
    explicit UnitSet(std::vector<UnitSpec> units, const SimulatedUnit::Log& log = {});

    // The unit at `slave`; nullptr when none is.
    SimulatedUnit* Find(int slave) const;
    // In ascending order of their addresses.
    std::vector<SimulatedUnit*> Members() const;

private:
    std::vector<std::unique_ptr<SimulatedUnit>> units_;
};

}  // namespace kt9::sim
