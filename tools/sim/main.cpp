// kt9-sim: the simulated air-conditioning unit on a serial port or a pty.
#include "tools/common/StopSignal.h"
#include "tools/sim/PseudoTerminal.h"
#include "tools/sim/RtuLine.h"
#include "tools/sim/Scenario.h"
#include "tools/sim/SimulatedUnit.h"

#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <optional>

int main(int argc, char** argv) try {
    CLI::App app{"Simulated KT9 air-conditioning unit: a Modbus RTU slave, registers 256..1462"};
    std::string port;
    bool usePty = false;
    std::string ptyLink;
    kt9::sim::LineParameters line;
    int slave = 1;
    std::string scenarioPath;
    bool verbose = false;
    auto* portOption = app.add_option("--port", port, "Serial device to serve");
    app.add_flag("--pty", usePty, "Serve a new pseudo-terminal and print its path (the default)")
        ->excludes(portOption);
    app.add_option("--pty-link", ptyLink, "Also make a symbolic link to the pty here")
        ->excludes(portOption);
    app.add_option("--baud", line.baud, "Baud rate on --port")->capture_default_str();
    app.add_option("--parity", line.parity, "Parity on --port: N, E or O")
        ->capture_default_str()
        ->check(CLI::IsMember({'N', 'E', 'O'}));
    app.add_option("--data-bits", line.dataBits, "Data bits on --port")
        ->capture_default_str()
        ->check(CLI::Range(5, 8));
    app.add_option("--stop-bits", line.stopBits, "Stop bits on --port")
        ->capture_default_str()
        ->check(CLI::Range(1, 2));
    app.add_option("--slave", slave, "Slave address")
        ->capture_default_str()
        ->check(CLI::Range(1, 247));
    app.add_option("--scenario", scenarioPath, "Scenario file (YAML)")->check(CLI::ExistingFile);
    app.add_flag("--verbose", verbose, "Log scenario steps on stderr");
    CLI11_PARSE(app, argc, argv);

    try {
        kt9::sim::Scenario scenario;
        if (!scenarioPath.empty()) {
            scenario = kt9::sim::LoadScenario(scenarioPath);
        }
        kt9::sim::SimulatedUnit::Log log;
        if (verbose) {
            log = [](const std::string& text) { std::cerr << "kt9-sim: " << text << std::endl; };
        }
        kt9::sim::SimulatedUnit unit(slave, std::move(scenario), log);

        const kt9::tools::StopSignal stop;

        std::optional<kt9::sim::PseudoTerminal> pty;
        std::optional<kt9::sim::RtuLine> rtu;
        if (port.empty()) {
            pty.emplace();
            rtu.emplace(kt9::sim::RtuLine::OnDescriptor(pty->Master()));
            if (!ptyLink.empty()) {
                ::unlink(ptyLink.c_str());
                if (::symlink(pty->SlavePath().c_str(), ptyLink.c_str()) != 0) {
                    std::perror("kt9-sim: symlink");
                    return 1;
                }
            }
            std::cout << pty->SlavePath() << std::endl;
        } else {
            rtu.emplace(kt9::sim::RtuLine::Open(port, line));
        }
        std::cerr << "kt9-sim: slave " << slave << " on " << (pty ? pty->SlavePath() : port)
                  << std::endl;
        const std::string failure = unit.Serve(*rtu, stop.ReadFd());
        if (!ptyLink.empty()) {
            ::unlink(ptyLink.c_str());
        }
        if (!failure.empty()) {
            std::cerr << "kt9-sim: " << failure << std::endl;
            return 1;
        }
        std::cerr << "kt9-sim: stopped after " << unit.Cycle() << " cycles" << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "kt9-sim: " << error.what() << std::endl;
        return 1;
    }
} catch (const std::exception& error) {
    std::cerr << "kt9-sim: " << error.what() << std::endl;
    return 1;
}
