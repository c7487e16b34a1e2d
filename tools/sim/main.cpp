// kt9-sim: the simulated air-conditioning unit on a serial port or a pty.
#include "tools/common/FrameTrace.h"
#include "tools/common/StopSignal.h"
#include "tools/sim/LineServer.h"
#include "tools/sim/PseudoTerminal.h"
#include "tools/sim/PtyLink.h"
#include "tools/sim/RtuLine.h"
#include "tools/sim/Scenario.h"
#include "tools/sim/SimulatedUnit.h"
#include "tools/sim/SlaveList.h"
#include "tools/sim/UnitPlan.h"
#include "tools/sim/UnitSet.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Goes to stderr, so that stdout carries nothing but the pty path that main prints. The line is
// joined into one string first and written by a single insertion.
void Say(const std::string& text) {
    std::cerr << "kt9-sim: " + text + "\n" << std::flush;
}

// CLI11 checks: an empty text when the value is good, else what is wrong.
std::string SlaveListProblem(const std::string& text) {
    // Only the exception matters here; the parsed list is dropped and main parses the same text
    // again.
    try {
        kt9::sim::ParseSlaveList(text);
        return {};
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
}

// Takes off a slave prefix before looking for the file: "2=a.yaml" checks that a.yaml exists.
// Whether slave 2 is served is not known yet at this point, so PlanUnits decides that later.
std::string ScenarioPathProblem(const std::string& text) {
    return CLI::ExistingFile(kt9::sim::SplitScenarioArgument(text).path);
}

// One unit gives "12 cycles"; two give "cycles of slave 1: 12, slave 2: 9". The comma is left out
// after the unit whose pointer equals the last one.
std::string CyclesText(const std::vector<kt9::sim::SimulatedUnit*>& units) {
    if (units.size() == 1) {
        return std::to_string(units.front()->Cycle()) + " cycles";
    }
    std::string text = "cycles of";
    for (const auto* unit : units) {
        text += " slave " + std::to_string(unit->Slave()) + ": " + std::to_string(unit->Cycle()) +
                (unit == units.back() ? "" : ",");
    }
    return text;
}

}  // namespace

// The function-level try catches what is thrown outside the inner block, such as while the options
// are being set up.
int main(int argc, char** argv) try {
    CLI::App app{"Simulated KT9 air-conditioning unit: a Modbus RTU slave, registers 256..1462"};
    app.set_version_flag("--version", KT9_VERSION);
    std::string port;
    bool usePty = false;
    std::string ptyLink;
    kt9::sim::LineServer::Options serving;
    // A reference into serving, so the values that the options store in line reach the server
    // without being copied over.
    kt9::sim::LineParameters& line = serving.line;
    int turnaroundMs = 5;
    std::string slaveList = "1";
    std::vector<std::string> scenarioArguments;
    std::string tracePath;
    bool verbose = false;
    auto* portOption = app.add_option("--port", port, "Serial device to serve");
    app.add_flag("--pty", usePty, "Serve a new pseudo-terminal and print its path (the default)")
        ->excludes(portOption);
    app.add_option("--pty-link", ptyLink,
                   "Also make a symbolic link to the pty here (replaces only a symbolic link)")
        ->excludes(portOption);
    app.add_option("--baud", line.baud,
                   "Baud rate on --port; the pace of --pace, and on a pty what a host must set")
        ->capture_default_str()
        ->check(CLI::Range(50, 4000000));
    app.add_option("--parity", line.parity, "Parity on --port: N, E or O")
        ->capture_default_str()
        ->check(CLI::IsMember({'N', 'E', 'O'}));
    app.add_option("--data-bits", line.dataBits, "Data bits on --port")
        ->capture_default_str()
        ->check(CLI::Range(5, 8));
    app.add_option("--stop-bits", line.stopBits,
                   "Stop bits on --port; with --pace on a pty, what a host must set")
        ->capture_default_str()
        ->check(CLI::Range(1, 2));
    app.add_flag("--pace", serving.pace,
                 "Time the line as a wire at the line settings: bytes one character time apart, "
                 "silent interval and turnaround before each answer");
    app.add_option("--turnaround-ms", turnaroundMs, "With --pace: the unit's think time")
        ->capture_default_str()
        ->check(CLI::Range(0, 10000));
    app.add_option("--slave", slaveList,
                   "Slave addresses, one image each: N, a list 1,2,3, ranges 1-16 or 1-4,7")
        ->capture_default_str()
        ->check(SlaveListProblem, "SLAVES");
    // Without allow_extra_args(false) a vector option would take several values after one
    // --scenario. Here each use takes one, and repeated uses add up in the vector.
    app.add_option("--scenario", scenarioArguments,
                   "Scenario file (YAML) for every slave, or N=FILE for slave N; repeatable")
        ->allow_extra_args(false)
        ->check(ScenarioPathProblem, "FILE|N=FILE");
    app.add_option("--trace", tracePath, "Write a line per frame to this file (-: stderr)");
    app.add_flag("--verbose", verbose, "Log scenario steps on stderr");
    // On a parse error, and also for --help and --version, this macro prints the text and returns
    // from main with CLI11's exit code.
    CLI11_PARSE(app, argc, argv);

    try {
        // The units are planned before any port or pty is opened, so a bad scenario ends the
        // program with nothing served and no path printed.
        const std::vector<int> slaves = kt9::sim::ParseSlaveList(slaveList);
        const kt9::sim::UnitSet units(
            kt9::sim::PlanUnits(slaves, scenarioArguments),
            verbose ? kt9::sim::SimulatedUnit::Log(Say) : kt9::sim::SimulatedUnit::Log());
        kt9::tools::FrameTrace trace(tracePath);
        // The server gets a bare pointer, null when tracing is off. The trace is declared before
        // the server and is therefore destroyed after it.
        serving.trace = trace.Enabled() ? &trace : nullptr;
        serving.turnaround = std::chrono::milliseconds(turnaroundMs);
        serving.log = Say;

        const kt9::tools::StopSignal stop;

        // Exactly one of pty and rtu is filled. They are declared ahead of the server, which works
        // on their descriptor, because locals are destroyed in reverse order: the server goes
        // first, then the link, and the pty last.
        std::optional<kt9::sim::PseudoTerminal> pty;
        std::optional<kt9::sim::PtyLink> link;
        std::optional<kt9::sim::RtuLine> rtu;
        if (port.empty()) {
            pty.emplace();
        } else {
            rtu.emplace(kt9::sim::RtuLine::Open(port, line));
        }
        // On a pty the line settings are only the host's word; a paced line
        // holds it to them, as a wire would. The server sets the pty to them
        // before anyone learns its path.
        serving.matchLineSettings = serving.pace && pty.has_value();
        kt9::sim::LineServer server(pty ? pty->Master() : rtu->Descriptor(), units.Members(),
                                    serving);
        if (pty) {
            // The link is made before the path is printed, so whoever waits for that line on
            // stdout can already use the link. std::endl flushes, which matters when stdout is a
            // pipe and would otherwise hold the path back.
            if (!ptyLink.empty()) {
                link.emplace(pty->SlavePath(), ptyLink);
            }
            std::cout << pty->SlavePath() << std::endl;
        }
        Say(std::string(slaves.size() == 1 ? "slave " : "slaves ") +
            kt9::sim::SlaveListText(slaves) + " on " + (pty ? pty->SlavePath() : port) +
            (serving.pace ? ", paced at " + std::to_string(line.baud) + " baud" : ""));
        // An empty text means that serving ended without a failure, and the exit code is 0; any
        // other text is logged and gives 1.
        const std::string failure = server.Serve(stop.ReadFd());
        if (!failure.empty()) {
            Say(failure);
            return 1;
        }
        Say("stopped after " + CyclesText(units.Members()));
        return 0;
    } catch (const std::exception& error) {
        Say(error.what());
        return 1;
    }
} catch (const std::exception& error) {
    std::cerr << "kt9-sim: " << error.what() << std::endl;
    return 1;
}
