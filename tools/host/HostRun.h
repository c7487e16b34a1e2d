#pragma once

#include "tools/host/HostOptions.h"
#include "tools/host/events/Event.h"
#include "tools/host/line/Rs485.h"

namespace kt9::host {

// Exit codes of a run.
enum ExitCode : int {
    kExitOk = 0,           // every cycle and write went through; or stopped by SIGTERM
    kExitSetup = 1,        // usage, plug-in, settings, port or history could not be set up
    kExitCycleFailed = 2,  // a cycle or a write failed (SIGINT: the last cycle failed)
};

// Loads the plug-in, sets the device up, opens the line (or starts the
// built-in unit) and runs the cycles and writes the options ask for.
// Stops early when `interruptFd` becomes readable (it carries the signal's
// number). RS-485 direction control goes through `rs485Ioctl`.
int RunHost(const HostOptions& options, EventSink& sink, int interruptFd,
            Rs485Ioctl rs485Ioctl = &KernelRs485Ioctl);

}  // namespace kt9::host
