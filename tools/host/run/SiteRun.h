#pragma once

#include "tools/host/events/Event.h"
#include "tools/host/line/Rs485.h"
#include "tools/host/run/RunPlan.h"

namespace kt9::host {

// Sets every unit's device up, one after the other, then runs each line on
// a thread of its own for the sweeps `plan` asks for. Stops early when
// `interruptFd` becomes readable (it carries the signal's number). Returns
// the exit code.
int RunPlanned(RunPlan plan, EventSink& sink, int interruptFd,
               Rs485Ioctl rs485Ioctl = &KernelRs485Ioctl);

}  // namespace kt9::host
