#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kt9::sim {

// Ways the unit can misbehave on the line, named in scenario files.
enum class Fault : std::uint8_t {
    Silence,     // no answer at all
    Garbled,     // the right answer with a broken CRC
    Exception,   // exception answer, code 04 (server device failure)
    Busy,        // exception answer, code 06 (server busy)
    WrongSlave,  // a valid answer from another slave address
    Truncated,   // the first half of the answer, then nothing
    Slow,        // the right answer, after delay_ms
    Late,        // the same, with a delay meant to outlast the master's time-out
    Trickle,     // the right answer, one byte every delay_ms
    Echo,        // the request's own bytes (a two-wire adapter's echo), then the answer
};

// The fault named `name`, if there is one.
std::optional<Fault> FaultByName(const std::string& name);
const char* FaultName(Fault fault);

// What happens when cycle `cycle` starts (a cycle is one read of register 256
// addressed to the slave that plays the scenario).
struct ScenarioStep {
    int cycle = 1;
    std::optional<int> slave;  // only on this slave; none: every slave playing it
    int line = 0;              // in its file, for messages; 0: unknown
    std::vector<std::pair<std::uint16_t, std::uint16_t>> writes;  // register, value
    std::optional<Fault> fault;
    int faultCycles = 1;               // cycles the fault lasts; 0: to the end
    std::optional<int> faultRegister;  // only requests starting at this register
    int delayMs = 100;                 // for slow, late and trickle
};

struct Scenario {
    std::vector<ScenarioStep> steps;
    std::string origin;  // the file, for messages
};

// Reads a scenario file; throws std::runtime_error naming the file and line.
Scenario LoadScenario(const std::string& path);
// The same from YAML text (`origin` names it in errors).
Scenario ParseScenario(const std::string& yaml, const std::string& origin);

// Throws std::runtime_error naming the file and line of a step for a slave
// that is not among `slaves`, the ones that play the scenario: it would
// never happen.
void CheckStepSlaves(const Scenario& scenario, const std::vector<int>& slaves);

}  // namespace kt9::sim
