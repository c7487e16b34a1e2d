/*
 * Turns the options of a single-unit run into a RunPlan and starts it. SingleUnitPlan loads the
 * settings, applies the command line, refuses settings the framework cannot take, and then builds
 * one line with one unit. RunHost maps an exception from that planning to the setup exit code and
 * otherwise returns what RunPlanned gives.
 */
#include "tools/host/HostRun.h"

#include "tools/host/ConfigCheck.h"
#include "tools/host/Log.h"
#include "tools/host/Settings.h"
#include "tools/host/history/HistorySchema.h"
#include "tools/host/run/SiteRun.h"
#include "tools/host/site/FrameworkLine.h"

#include <stdexcept>

namespace kt9::host {
namespace {

// Line settings of the command line that the framework's settings do not carry.
void ApplyLineOptions(const HostOptions& options, SMDSPDevice::LineSettings& line) {
    if (options.retries) {
        line.retries = *options.retries;
    }
    // The option can only switch echo on; when it is absent, the value from the settings stays.
    line.echo = line.echo || options.echo;
    if (options.rs485) {
        Rs485ModeByName(*options.rs485, line.rs485.mode);
    }
    if (options.rs485DelayBeforeMs) {
        line.rs485.delayBeforeMs = *options.rs485DelayBeforeMs;
    }
    if (options.rs485DelayAfterMs) {
        line.rs485.delayAfterMs = *options.rs485DelayAfterMs;
    }
}

}  // namespace

// A lone unit never goes down: there is no other unit its time-outs would cost.
RunPlan SingleUnitPlan(const HostOptions& options) {
    // Checked before any file is read: a write may leave its unit empty or name kDefaultUnit, and
    // any other name ends the run.
    for (const auto& write : options.writes) {
        if (!write.unit.empty() && write.unit != kDefaultUnit) {
            throw std::runtime_error("no unit \"" + write.unit + "\" to write to: the unit is \"" +
                                     kDefaultUnit + "\"");
        }
    }
    Json::Value settings = LoadSettings(options.settings);
    ApplyOverrides(options, settings);
    // This comes after the overrides, so it judges the settings the run would really use.
    RefuseFrameworkProblems(settings, options.settings);
    FrameworkLine framework;
    // The const reference selects the lookup that inserts nothing; through `settings` itself, a
    // missing "line" would be added as null. `read` must not be used once `settings` has been
    // moved into the unit below.
    const Json::Value& read = settings;  // reading adds no member
    ReadFrameworkLine(read["frameworkSetting"]["line"], framework);
    PlannedLine line;
    line.name = kDefaultLine;
    line.settings = framework.settings;
    ApplyLineOptions(options, line.settings);
    line.simulated = options.sim || line.settings.port.empty();
    line.downAfter = 0;
    line.units.push_back(PlannedUnit{kDefaultUnit, framework.slave, options.settings,
                                     std::move(settings), options.dataId, options.configDir,
                                     options.scenario, options.writes});
    RunPlan plan;
    plan.lines.push_back(std::move(line));
    TakeRunOptions(options, plan);
    return plan;
}

void RefuseFrameworkProblems(const Json::Value& settings, const std::string& file) {
    const auto problems = FrameworkSettingProblems(settings, file);
    if (problems.empty()) {
        return;
    }
    // Every problem is logged before the throw, so one attempt shows them all; the exception
    // carries just their number, such as "1 problem" or "2 problems".
    for (const auto& problem : problems) {
        Log(LogLevel::Error, ProblemText(problem));
    }
    throw std::runtime_error(file + ": " + std::to_string(problems.size()) + " problem" +
                             (problems.size() == 1 ? "" : "s") +
                             " in \"frameworkSetting\": not polling");
}

int RunHost(const HostOptions& options, EventSink& sink, int interruptFd, Rs485Ioctl rs485Ioctl) {
    RunPlan plan;
    try {
        plan = SingleUnitPlan(options);
    } catch (const std::exception& error) {
        Log(LogLevel::Error, error.what());
        return kExitSetup;
    }
    // Outside the try block on purpose of scope: an exception thrown while the plan runs is not
    // turned into kExitSetup here.
    return RunPlanned(std::move(plan), sink, interruptFd, rs485Ioctl);
}

}  // namespace kt9::host
