#pragma once

#include "tools/sim/UnitSet.h"

#include <optional>
#include <string>
#include <vector>

namespace kt9::sim {

// One --scenario argument: "N=FILE" names slave N by its digits (a file
// whose name looks like that is written "./N=FILE"); anything else is a
// file for every slave.
struct ScenarioArgument {
    std::optional<int> slave;  // none: every slave
    std::string path;
};
ScenarioArgument SplitScenarioArgument(const std::string& text);

// The units of kt9-sim's command line: one per address of `slaves`, with
// the scenarios of `scenarios`, each "FILE" (for every slave) or "N=FILE"
// (for slave N, in place of a FILE for every slave). Loads the files; throws
// std::runtime_error naming the argument, or the file and line, of a
// scenario that cannot be played: a slave not served, a second scenario for
// the same slaves, a step for a slave that does not play it.
std::vector<UnitSpec> PlanUnits(const std::vector<int>& slaves,
                                const std::vector<std::string>& scenarios);

}  // namespace kt9::sim
