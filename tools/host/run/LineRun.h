#pragma once

#include "tools/common/FrameTrace.h"
#include "tools/host/events/Event.h"
#include "tools/host/line/Line.h"
#include "tools/host/run/RunPlan.h"
#include "tools/host/run/UnitRun.h"
#include "tools/sim/SimServer.h"

#include <memory>
#include <optional>
#include <vector>

namespace kt9::host {

class HistoryStore;

// One line of a run and its units, which take turns on it: a sweep polls
// each unit that is due once, one exchange at a time.
class LineRun {
public:
    // Starts the simulated bus of a "sim" line and opens the port; throws
    // std::runtime_error when it cannot (a set-up error).
    // `history` (or null) counts in the statistics.
    LineRun(const PlannedLine& plan, std::vector<std::unique_ptr<UnitRun>> units, EventSink& sink,
            tools::FrameTrace& trace, Rs485Ioctl rs485Ioctl, HistoryStore* history);

    // One start event per unit.
    void EmitStarts();
    // Cycle 0 for the units with a stored record, then the sweeps; on the
    // line's own thread. Stops early when `interruptFd` becomes readable.
    void Run(const RunPlan& plan, int interruptFd);
    // The line's statistics, then each unit's own.
    void Stats(int sweep, bool final);

    // A cycle or a write failed.
    bool Failed() const { return failed_; }
    // The last cycle of some unit failed.
    bool LastCycleFailed() const;
    int Sweeps() const { return sweep_; }

private:
    // False when interrupted.
    bool Sweep(int sweep, int interruptFd);
    bool PollUnit(UnitRun& unit, int sweep, int interruptFd);
    void Note(UnitRun& unit, int sweep, UnitRun::Outcome outcome);
    void Missed(UnitRun& unit, int sweep);
    // False when interrupted.
    bool SendRemoteWrites(UnitRun& unit, int interruptFd);

    const PlannedLine& plan_;
    EventSink& sink_;
    HistoryStore* const history_;
    RemoteWrites* remoteWrites_ = nullptr;
    std::optional<sim::SimServer> sim_;
    std::optional<Line> line_;
    std::vector<std::unique_ptr<UnitRun>> units_;
    int sweep_ = 0;
    bool failed_ = false;
};

}  // namespace kt9::host
