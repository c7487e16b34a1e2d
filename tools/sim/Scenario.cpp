/*
 * Turns YAML text into a checked list of steps, so that the code playing them can use registers,
 * cycles and delays without testing them again. LoadScenario reads the file and hands its text to
 * ParseScenario, which calls ParseStep for each entry of "steps". Integer and Fail give errors one
 * form, the origin, the line where known, and the reason. CheckStepSlaves is a separate pass for
 * the caller, since the text alone does not tell which slaves will play it.
 */
#include "tools/sim/Scenario.h"

#include "tools/sim/UnitImage.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kt9::sim {
namespace {

struct FaultRow {
    Fault fault;
    const char* name;
};

// Serves both directions of the name lookup and the list in the error for an unknown fault. The
// array size must match the rows: a spare row would hold a null name, which the lookups cannot
// compare or print.
constexpr std::array<FaultRow, 10> kFaults{{
    {Fault::Silence, "silence"},
    {Fault::Garbled, "garbled"},
    {Fault::Exception, "exception"},
    {Fault::Busy, "busy"},
    {Fault::WrongSlave, "wrong_slave"},
    {Fault::Truncated, "truncated"},
    {Fault::Slow, "slow"},
    {Fault::Late, "late"},
    {Fault::Trickle, "trickle"},
    {Fault::Echo, "echo"},
}};

// YAML marks count lines from 0, so a node on the first line is reported as "origin:1". A node
// without a position leaves only the origin before the message.
[[noreturn]] void Fail(const std::string& origin, const YAML::Node& node, const std::string& what) {
    std::ostringstream text;
    text << origin;
    if (node.IsDefined() && node.Mark().line >= 0) {
        text << ":" << node.Mark().line + 1;
    }
    text << ": " << what;
    throw std::runtime_error(text.str());
}

// The value is compared with the limits, both inclusive, only after it has been decoded. Callers
// rely on the range for their narrowing casts to int or std::uint16_t.
long Integer(const std::string& origin, const YAML::Node& node, long min, long max,
             const char* what) {
    long value = 0;
    if (!node.IsScalar() || !YAML::convert<long>::decode(node, value) || value < min ||
        value > max) {
        Fail(origin, node,
             std::string(what) + " must be a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max));
    }
    return value;
}

ScenarioStep ParseStep(const std::string& origin, const YAML::Node& node) {
    if (!node.IsMap()) {
        Fail(origin, node, "each step is a mapping with \"cycle\"");
    }
    // Unknown keys are refused before anything is read; otherwise a misspelt optional key, such as
    // "delay" for "delay_ms", would silently leave the default in force.
    for (const auto& member : node) {
        const auto key = member.first.as<std::string>();
        if (key != "cycle" && key != "slave" && key != "set" && key != "fault" && key != "cycles" &&
            key != "register" && key != "delay_ms") {
            Fail(origin, member.first, "unknown key \"" + key + "\"");
        }
    }
    ScenarioStep step;
    if (!node["cycle"]) {
        Fail(origin, node, "a step needs \"cycle\"");
    }
    step.cycle = static_cast<int>(Integer(origin, node["cycle"], 1, 1000000, "\"cycle\""));
    step.line = node.Mark().line + 1;
    // An absent key yields a node that tests false, so the optional fields keep the defaults from
    // ScenarioStep.
    if (const auto slave = node["slave"]) {
        step.slave = static_cast<int>(Integer(origin, slave, 1, 247, "\"slave\""));
    }
    if (const auto set = node["set"]) {
        if (!set.IsMap()) {
            Fail(origin, set, "\"set\" maps registers to values");
        }
        for (const auto& write : set) {
            // The range check matters beyond the message: SimulatedUnit subtracts kFirstRegister
            // and indexes its register table without another test. Addresses 256 to 1462 become
            // indexes 0 to 1206.
            const long address =
                Integer(origin, write.first, kFirstRegister, kLastRegister, "a register");
            const long value = Integer(origin, write.second, 0, 65535, "a register value");
            step.writes.emplace_back(static_cast<std::uint16_t>(address),
                                     static_cast<std::uint16_t>(value));
        }
    }
    if (const auto fault = node["fault"]) {
        // A list or mapping is treated like an unknown name, so both end in the error that lists
        // the valid ones.
        step.fault = fault.IsScalar() ? FaultByName(fault.Scalar()) : std::nullopt;
        if (!step.fault) {
            std::string names;
            for (const auto& row : kFaults) {
                names += names.empty() ? "" : ", ";
                names += row.name;
            }
            Fail(origin, fault, "\"fault\" is one of " + names);
        }
    }
    if (const auto cycles = node["cycles"]) {
        // 0 is allowed here, unlike for "cycle", because it means that the fault never ends.
        step.faultCycles = static_cast<int>(Integer(origin, cycles, 0, 1000000, "\"cycles\""));
    }
    if (const auto reg = node["register"]) {
        step.faultRegister =
            static_cast<int>(Integer(origin, reg, kFirstRegister, kLastRegister, "\"register\""));
    }
    if (const auto delay = node["delay_ms"]) {
        step.delayMs = static_cast<int>(Integer(origin, delay, 0, 600000, "\"delay_ms\""));
    }
    return step;
}

}  // namespace

std::optional<Fault> FaultByName(const std::string& name) {
    for (const auto& row : kFaults) {
        if (name == row.name) {
            return row.fault;
        }
    }
    return std::nullopt;
}

const char* FaultName(Fault fault) {
    for (const auto& row : kFaults) {
        if (row.fault == fault) {
            return row.name;
        }
    }
    return "?";
}

Scenario ParseScenario(const std::string& yaml, const std::string& origin) {
    YAML::Node root;
    try {
        root = YAML::Load(yaml);
    } catch (const YAML::Exception& error) {
        throw std::runtime_error(origin + ": " + error.what());
    }
    Scenario scenario;
    scenario.origin = origin;
    // An empty document is a valid scenario without steps.
    if (root.IsNull()) {
        return scenario;
    }
    // A root that is not a mapping is replaced by a null node, so it fails the same test as a
    // missing or mistyped "steps".
    const YAML::Node steps = root.IsMap() ? root["steps"] : YAML::Node();
    if (!steps.IsSequence()) {
        Fail(origin, root, "a scenario is a mapping with a \"steps\" list");
    }
    for (const auto& step : steps) {
        scenario.steps.push_back(ParseStep(origin, step));
    }
    return scenario;
}

void CheckStepSlaves(const Scenario& scenario, const std::vector<int>& slaves) {
    for (const auto& step : scenario.steps) {
        if (!step.slave || std::find(slaves.begin(), slaves.end(), *step.slave) != slaves.end()) {
            continue;
        }
        std::string played;
        for (const int slave : slaves) {
            played += (played.empty() ? "" : ", ") + std::to_string(slave);
        }
        throw std::runtime_error(scenario.origin + ":" + std::to_string(step.line) +
                                 ": a step for slave " + std::to_string(*step.slave) +
                                 ", but the scenario is played by slave" +
                                 (slaves.size() == 1 ? " " : "s ") + played + " only");
    }
}

Scenario LoadScenario(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error(path + ": cannot open the scenario file");
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseScenario(text.str(), path);
}

}  // namespace kt9::sim
