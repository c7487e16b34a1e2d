/*
 * Turns the command line into a ScanPlan, runs the scan with a JSON or readable report, and writes
 * a site skeleton if a file for it was named. List options are kept as text while CLI11 checks
 * them, then parsed into the plan. The skeleton's settings are loaded before the scan and used
 * after it. Runtime errors on the way are logged and become the setup exit code; otherwise the
 * exit code depends on whether a unit was found.
 */
#include "tools/host/scan/ScanCommand.h"

#include "tools/common/StopSignal.h"
#include "tools/host/DefaultPaths.h"
#include "tools/host/HostRun.h"
#include "tools/host/Log.h"
#include "tools/host/Settings.h"
#include "tools/host/scan/Scan.h"
#include "tools/host/scan/ScanOutput.h"
#include "tools/host/scan/ScanPlan.h"
#include "tools/sim/SlaveList.h"

#include <CLI/CLI.hpp>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace kt9::host {
namespace {

// A CLI11 check from a parser that throws std::invalid_argument.
template <typename Parse>
CLI::Validator Checked(Parse parse, const std::string& what) {
    // CLI11 takes an empty string as passed and other text as the error to show. The parsed value
    // is dropped here; ScanCommand parses the text again for the plan.
    return CLI::Validator(
        [parse](std::string& text) {
            try {
                parse(text);
                return std::string();
            } catch (const std::invalid_argument& error) {
                return std::string(error.what());
            }
        },
        what);
}

// The lists as typed. Their defaults are the ones that count, since the parsed lists replace those
// of `plan`.
struct ScanCommandLine {
    ScanPlan plan;
    std::string bauds = "9600,19200";
    std::string parities = "N,E";
    std::string slaves = "1-32";
    // Empty when the option is not given; the mode then stays as the plan has it.
    std::string rs485;
    std::string settings = DefaultExamplesDir() + "/settings-mode1.json";
    std::string configDir = DefaultExamplesDir();
    // Empty for no skeleton; the settings file is then not read either.
    std::string write;
    bool json = false;
};

// CLI11 keeps references to the members of `line`, so `line` has to stay in place until parsing is
// over. The defaults shown in the help are read from the members here, so they must be set before
// this call.
void AddOptions(CLI::App& app, ScanCommandLine& line) {
    ScanPlan& plan = line.plan;
    // Bound to no variable: AsksForScan looks for the flag itself. It is declared so that the
    // parser accepts it and the help lists it.
    app.add_flag("--scan",
                 "Find the units on --port: one read of register 256 per setting and "
                 "slave address");
    app.add_option("--port", plan.port, "Serial device to scan")->required();
    app.add_option("--baud", line.bauds, "Baud rates to try, a list")
        ->capture_default_str()
        ->check(Checked(ParseBaudList, "BAUDS"));
    app.add_option("--parity", line.parities, "Parities to try, a list of N, E, O")
        ->capture_default_str()
        ->check(Checked(ParseParityList, "PARITIES"));
    app.add_option("--slave", line.slaves, "Slave addresses to try: 1-32, 1,2,3 or 1-4,7")
        ->capture_default_str()
        ->check(Checked(sim::ParseSlaveList, "SLAVES"));
    app.add_option("--data-bits", plan.dataBits, "Data bits")
        ->capture_default_str()
        ->check(CLI::Range(5, 8));
    app.add_option("--stop-bits", plan.stopBits, "Stop bits")
        ->capture_default_str()
        ->check(CLI::Range(1, 2));
    app.add_option("--timeout-ms", plan.timeoutMs, "Response time-out of each read, ms")
        ->capture_default_str()
        ->check(CLI::Range(1, 600000));
    app.add_flag("--echo", plan.echo, "The adapter echoes what is sent: read and check the echo");
    // The names accepted here are the ones ScanCommand passes to Rs485ModeByName, so a new mode
    // has to be known in both places.
    app.add_option("--rs485", line.rs485, "RS-485 direction control by the port's driver")
        ->check(CLI::IsMember({"off", "rts-on-send", "rts-after-send"}));
    app.add_option("--rs485-delay-before-ms", plan.rs485.delayBeforeMs, "RTS delay before sending")
        ->check(CLI::Range(0, 100));
    app.add_option("--rs485-delay-after-ms", plan.rs485.delayAfterMs, "RTS delay after sending")
        ->check(CLI::Range(0, 100));
    app.add_option("--trace", plan.trace,
                   "Write every frame sent and received to FILE (- for "
                   "stderr)");
    app.add_option("--scan-write", line.write,
                   "Write a site file skeleton for the units found to FILE, and the units' "
                   "settings beside it");
    // CLI11 checks a value that is given, not the default. A missing default file comes to light
    // in LoadSettings, and just when a skeleton is wanted.
    app.add_option("--settings", line.settings,
                   "Settings the skeleton's units start from (their line is the site's)")
        ->capture_default_str()
        ->check(CLI::ExistingFile);
    app.add_option("--config-dir", line.configDir,
                   "Directory in which the skeleton's units search \"./ini/\"")
        ->capture_default_str()
        ->check(CLI::ExistingDirectory);
    app.add_flag("--json", line.json, "JSON Lines on stdout, one event per line");
}

void WriteSkeleton(const ScanCommandLine& line, const ScanSummary& summary,
                   const Json::Value& unitSettings) {
    // A scan cut short may have missed units, so its findings are not written even when there are
    // some. Tested first, so that an interrupted scan without units is not reported as one that
    // found none.
    if (summary.interrupted) {
        Log(LogLevel::Warn, "the scan was interrupted: " + line.write + " not written");
        return;
    }
    if (summary.found.empty()) {
        Log(LogLevel::Warn, "no unit found: " + line.write + " not written");
        return;
    }
    std::vector<FoundUnit> units;
    // The units keep the order of the scan: by baud rate, then parity, then slave.
    for (const auto& found : summary.found) {
        units.push_back(found.unit);
    }
    // Made absolute so that the skeleton does not depend on the directory of this run: "../ini"
    // given in /srv/kt9 becomes /srv/ini.
    WriteSiteSkeleton(line.write, units, unitSettings,
                      std::filesystem::absolute(line.configDir).lexically_normal().string());
}

}  // namespace

bool AsksForScan(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        // The whole argument has to match, so "--scan-write" alone does not ask for a scan.
        if (std::strcmp(argv[i], "--scan") == 0) {
            return true;
        }
    }
    return false;
}

int ScanCommand(int argc, const char* const* argv) {
    CLI::App app{"kt9-host --scan: find the units on a port"};
    ScanCommandLine line;
    AddOptions(app, line);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // A request for help arrives here as well. The exit call prints the text and returns 0 for
        // it; the other codes of CLI11 are folded into one.
        const int code = app.exit(error);
        return code == 0 ? kExitOk : kExitSetup;
    }
    ScanPlan& plan = line.plan;
    plan.bauds = ParseBaudList(line.bauds);
    plan.parities = ParseParityList(line.parities);
    plan.slaves = sim::ParseSlaveList(line.slaves);
    if (!line.rs485.empty()) {
        Rs485ModeByName(line.rs485, plan.rs485.mode);
    }
    // The skeleton names the port as the site will open it, whatever the
    // directory the site is run from.
    plan.port = std::filesystem::absolute(plan.port).lexically_normal().string();

    // RunScan watches the descriptor of this object, which therefore has to outlive the scan.
    const tools::StopSignal interrupt;
    std::unique_ptr<ScanReport> report;
    if (line.json) {
        report = std::make_unique<JsonScanReport>(stdout);
    } else {
        report = std::make_unique<ReadableScanReport>(stdout);
    }
    ScanSummary summary;
    try {
        // A settings file that cannot be read fails before the scan, not after.
        const Json::Value unitSettings =
            line.write.empty() ? Json::Value() : LoadSettings(line.settings);
        summary = RunScan(plan, *report, interrupt.ReadFd());
        if (!line.write.empty()) {
            WriteSkeleton(line, summary, unitSettings);
        }
    } catch (const std::runtime_error& error) {
        // Units found before the port was lost have been printed by now, but no skeleton is
        // written for them.
        Log(LogLevel::Error, error.what());
        return kExitSetup;
    }
    // An interrupted scan that found a unit counts as a success too.
    return summary.found.empty() ? kExitCycleFailed : kExitOk;
}

}  // namespace kt9::host
