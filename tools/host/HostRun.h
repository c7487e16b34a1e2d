#pragma once

#include "tools/host/HostOptions.h"
#include "tools/host/events/Event.h"
#include "tools/host/line/Rs485.h"
#include "tools/host/run/RunPlan.h"

#include <json/value.h>

#include <string>

namespace kt9::host {

// Exit codes of a run.
enum ExitCode : int {
    kExitOk = 0,           // every cycle and write went through; or stopped by SIGTERM
    kExitSetup = 1,        // usage, plug-in, settings, port or history could not be set up
    kExitCycleFailed = 2,  // a cycle or a write failed (SIGINT: the last cycle failed)
};

// The line of a run without a site file; its unit is kDefaultUnit.
inline constexpr const char* kDefaultLine = "line1";

// Writes each problem of "frameworkSetting" in `settings` to standard error
// and throws std::runtime_error when there is one: the framework would keep
// its defaults for what it cannot take.
void RefuseFrameworkProblems(const Json::Value& settings, const std::string& file);

// The single-unit options as a run of one line kDefaultLine with one unit
// kDefaultUnit. Throws std::runtime_error when the settings cannot be used.
RunPlan SingleUnitPlan(const HostOptions& options);

// Loads the plug-in, sets the device up, opens the line (or starts the
// built-in unit) and runs the cycles and writes the options ask for.
// Stops early when `interruptFd` becomes readable (it carries the signal's
// number). RS-485 direction control goes through `rs485Ioctl`.
int RunHost(const HostOptions& options, EventSink& sink, int interruptFd,
            Rs485Ioctl rs485Ioctl = &KernelRs485Ioctl);

}  // namespace kt9::host
