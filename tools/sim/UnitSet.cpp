/*
 * Builds and holds the simulated units of one line, each at its own slave address. The constructor
 * checks every address and moves each scenario into a heap-allocated unit, and the lookups then
 * hand out plain pointers that the set still owns.
 */
#include "tools/sim/UnitSet.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kt9::sim {

UnitSet::UnitSet(std::vector<UnitSpec> units, const SimulatedUnit::Log& log) {
    if (units.empty()) {
        throw std::invalid_argument("no simulated unit to serve");
    }
    // Sorting puts equal addresses side by side, so comparing with the last stored unit finds any
    // duplicate: 3,1,3 becomes 1,3,3 and the second 3 throws. Members() also gets its ascending
    // order from here.
    std::sort(units.begin(), units.end(),
              [](const UnitSpec& a, const UnitSpec& b) { return a.slave < b.slave; });
    for (auto& unit : units) {
        if (unit.slave < 1 || unit.slave > 247) {
            throw std::invalid_argument("slave address " + std::to_string(unit.slave) +
                                        " is outside 1..247");
        }
        if (!units_.empty() && units_.back()->Slave() == unit.slave) {
            throw std::invalid_argument("two simulated units at slave address " +
                                        std::to_string(unit.slave));
        }
        units_.push_back(
            std::make_unique<SimulatedUnit>(unit.slave, std::move(unit.scenario), log));
    }
}

SimulatedUnit* UnitSet::Find(int slave) const {
    const auto found = std::find_if(units_.begin(), units_.end(),
                                    [slave](const auto& unit) { return unit->Slave() == slave; });
    return found == units_.end() ? nullptr : found->get();
}

// The pointers are valid only while this set lives.
std::vector<SimulatedUnit*> UnitSet::Members() const {
    std::vector<SimulatedUnit*> members;
    members.reserve(units_.size());
    for (const auto& unit : units_) {
        members.push_back(unit.get());
    }
    return members;
}

}  // namespace kt9::sim
