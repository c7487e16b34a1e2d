#pragma once

#include "tools/host/Events.h"
#include "tools/host/HostOptions.h"

namespace kt9::host {

// Exit codes of a run.
enum ExitCode : int {
    kExitOk = 0,           // every cycle completed (or interrupted cleanly)
    kExitSetup = 1,        // plug-in, settings, port or history could not be set up
    kExitCycleFailed = 2,  // a cycle or a write ended with a line error
};

// Loads the plug-in, sets the device up, opens the line (or starts the
// built-in unit) and runs the cycles and writes the options ask for.
// Stops early when `interruptFd` becomes readable.
int RunHost(const HostOptions& options, EventSink& sink, int interruptFd);

}  // namespace kt9::host
