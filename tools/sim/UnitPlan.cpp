/*
 * Decides which scenario each served slave plays, from the command-line arguments. PlanUnits first
 * sorts the arguments into one shared scenario and those for single slaves, refusing conflicts
 * before it opens a file. It then loads the individual ones, and finally gives the shared one to
 * the slaves left over.
 */
#include "tools/sim/UnitPlan.h"

#include "tools/sim/SlaveList.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

namespace kt9::sim {
ScenarioArgument SplitScenarioArgument(const std::string& text) {
    const auto equals = text.find('=');
    // Only one to three digits before the first "=" count as a slave: "12=a.yaml" is slave 12 with
    // "a.yaml", while "runs/a=b.yaml" stays a path as a whole.
    if (equals == std::string::npos || equals == 0 || equals > 3 ||
        text.find_first_not_of("0123456789") != equals) {
        return {std::nullopt, text};
    }
    return {std::stoi(text.substr(0, equals)), text.substr(equals + 1)};
}

std::vector<UnitSpec> PlanUnits(const std::vector<int>& slaves,
                                const std::vector<std::string>& scenarios) {
    std::optional<ScenarioArgument> everySlave;
    std::map<int, ScenarioArgument> ownOf;
    for (const auto& text : scenarios) {
        ScenarioArgument argument = SplitScenarioArgument(text);
        const std::string said = "--scenario " + text + ": ";
        if (!argument.slave) {
            if (everySlave) {
                throw std::runtime_error(said + "there is a scenario for every slave already (" +
                                         everySlave->path + ")");
            }
            everySlave = std::move(argument);
            continue;
        }
        // Copied out because the argument is moved into the map below.
        const int slave = *argument.slave;
        if (std::find(slaves.begin(), slaves.end(), slave) == slaves.end()) {
            throw std::runtime_error(said + "slave " + std::to_string(slave) +
                                     " is not served (--slave " + SlaveListText(slaves) + ")");
        }
        if (const auto earlier = ownOf.find(slave); earlier != ownOf.end()) {
            throw std::runtime_error(said + "slave " + std::to_string(slave) +
                                     " has a scenario already (" + earlier->second.path + ")");
        }
        ownOf.emplace(slave, std::move(argument));
    }

    std::vector<UnitSpec> units;
    std::vector<int> sharing;  // the slaves that play the scenario for every slave
    for (const int slave : slaves) {
        UnitSpec unit{slave, {}};
        if (const auto own = ownOf.find(slave); own != ownOf.end()) {
            unit.scenario = LoadScenario(own->second.path);
            // A scenario given to one slave may name only that slave in its steps.
            CheckStepSlaves(unit.scenario, {slave});
        } else {
            sharing.push_back(slave);
        }
        units.push_back(std::move(unit));
    }
    if (everySlave) {
        const Scenario shared = LoadScenario(everySlave->path);
        // Checked against the slaves without a scenario of their own: a shared step for a slave
        // that has one would never be played, so it is an error.
        CheckStepSlaves(shared, sharing);
        for (auto& unit : units) {
            // The shared scenario is loaded once and copied to these units, so each can play it on
            // its own count of cycles.
            if (ownOf.count(unit.slave) == 0) {
                unit.scenario = shared;
            }
        }
    }
    return units;
}

}  // namespace kt9::sim
