/*
 * Drives the units of one serial line through their sweeps, one unit at a time on a shared
 * connection. Run first shows the stored records as cycle 0, then repeats Sweep, which hands each
 * due unit to PollUnit and only marks the others as missed. PollUnit runs the cycle, lets Note
 * settle the counts and the unit's up or down state, and then sends the planned and remote writes.
 * An interruption travels back as false through each of these, so Run returns without starting
 * another exchange. Failures do not stop the run; they stay in failed_ until its end.
 */
#include "tools/host/run/LineRun.h"

#include "tools/host/history/HistoryStore.h"
#include "tools/host/mqtt/RemoteWrites.h"
#include "tools/sim/Scenario.h"

#include <poll.h>

#include <cerrno>
#include <cmath>
#include <iostream>
#include <utility>

namespace kt9::host {
namespace {

// True when `interruptFd` became readable within `seconds`.
bool WaitInterrupted(int interruptFd, double seconds) {
    pollfd fd{interruptFd, POLLIN, 0};
    const int ms = static_cast<int>(std::lround(seconds * 1000.0));
    for (;;) {
        const int ready = poll(&fd, 1, ms);
        // EINTR only means that a signal handler ran, so the wait starts again. Another poll error
        // ends it and counts as not interrupted.
        if (ready >= 0 || errno != EINTR) {
            return ready > 0;
        }
    }
}

// While a unit has the line, what the line counts is the unit's too.
class CountingFor {
public:
    // The destructor undoes this on each way out of PollUnit, early returns included, so the next
    // unit's exchanges are not counted in this one.
    CountingFor(Line& line, UnitRun& unit) : stats_(line.Stats()) {
        stats_.CountAlsoIn(&unit.Exchanges());
    }
    ~CountingFor() { stats_.CountAlsoIn(nullptr); }
    CountingFor(const CountingFor&) = delete;
    CountingFor& operator=(const CountingFor&) = delete;

private:
    LineStats& stats_;
};

std::vector<sim::UnitSpec> SimulatedUnits(const PlannedLine& plan) {
    std::vector<sim::UnitSpec> specs;
    for (const auto& unit : plan.units) {
        specs.push_back(sim::UnitSpec{unit.slave, unit.scenario.empty()
                                                      ? sim::Scenario{}
                                                      : sim::LoadScenario(unit.scenario)});
    }
    return specs;
}

}  // namespace

// `plan` is kept by reference and must outlive this object; the units are taken over.
LineRun::LineRun(const PlannedLine& plan, std::vector<std::unique_ptr<UnitRun>> units,
                 EventSink& sink, tools::FrameTrace& trace, Rs485Ioctl rs485Ioctl,
                 HistoryStore* history)
    : plan_(plan), sink_(sink), history_(history), units_(std::move(units)) {
    const auto& line = plan.settings;
    std::string port = line.port;
    if (plan.simulated) {
        // The simulated bus has to exist before the line opens, since only then is its port known.
        // sim_ is also declared before line_, so the line is destroyed first.
        sim_.emplace(SimulatedUnits(plan));
        port = sim_->Port();
    }
    const SerialSettings serial{line.baudRate, line.parity, line.dataBits, line.stopBits,
                                line.rs485};
    line_.emplace(
        LineConfig{port, serial, line.responseTimeoutMs, line.retries, line.echo, plan.name}, sink,
        trace, rs485Ioctl);
}

void LineRun::EmitStarts() {
    for (const auto& unit : units_) {
        unit->Controller().Emit(
            std::nullopt, unit->Describe(line_->Config().path, plan_.simulated, plan_.settings));
    }
    sink_.Flush();
}

// A unit that has not finished a cycle yet counts as not failed, because its flag starts out true.
bool LineRun::LastCycleFailed() const {
    for (const auto& unit : units_) {
        if (!unit->LastCycleOk()) {
            return true;
        }
    }
    return false;
}

void LineRun::Note(UnitRun& unit, int sweep, UnitRun::Outcome outcome) {
    const bool ok = outcome == UnitRun::Outcome::Ok;
    // Once set, this stays set: a later good cycle does not clear it. An unusable stored record
    // sets it too, though cycle 0 is left out of the counts and the schedule below.
    failed_ = failed_ || !ok;
    if (sweep == 0) {
        return;  // the stored record says nothing of the unit's answers
    }
    ++unit.Cycles().cycles;
    unit.Cycles().failedCycles += ok ? 0 : 1;
    // Record takes in the result and tells whether it changed the unit's state, so a unit that
    // stays down or up causes no further state event.
    switch (unit.Schedule().Record(sweep, ok)) {
        case UnitSchedule::Change::None: break;
        case UnitSchedule::Change::Down:
            ++unit.Cycles().timesDown;
            unit.Controller().Emit(
                sweep, UnitStateEvent{false, std::to_string(plan_.downAfter) +
                                                 " cycles in a row failed, the last: " +
                                                 unit.Controller().LastError() + "; tried every " +
                                                 std::to_string(plan_.retryEvery) + " sweeps"});
            break;
        case UnitSchedule::Change::Up:
            unit.Controller().Emit(sweep, UnitStateEvent{true, "answers again"});
            break;
    }
}

bool LineRun::PollUnit(UnitRun& unit, int sweep, int interruptFd) {
    const CountingFor counting(*line_, unit);
    // Set anew for each unit, because the units share the line. Note may change the state after
    // the cycle, but the writes below still go out under the setting chosen here.
    line_->SetSingleTry(unit.Schedule().Down());
    const UnitRun::Outcome outcome = unit.Cycle(sweep, *line_, interruptFd);
    if (outcome == UnitRun::Outcome::Interrupted) {
        return false;
    }
    // Note comes before Shown, so a change of state is told ahead of the snapshot that closes the
    // cycle. An interrupted cycle gets neither.
    Note(unit, sweep, outcome);
    unit.Shown();
    // The planned writes go out once, after the unit's cycle in sweep 1. A failed one does not
    // hold back the rest and does not touch the schedule.
    if (sweep == 1) {
        for (const auto& request : unit.Plan().writes) {
            const UnitRun::Outcome written = unit.Write(request, *line_, interruptFd);
            if (written == UnitRun::Outcome::Interrupted) {
                return false;
            }
            failed_ = failed_ || written == UnitRun::Outcome::Failed;
        }
    }
    if (!SendRemoteWrites(unit, interruptFd)) {
        return false;
    }
    sink_.Flush();
    return true;
}

// Writes asked for during the run go out between the unit's cycles.
bool LineRun::SendRemoteWrites(UnitRun& unit, int interruptFd) {
    if (remoteWrites_ == nullptr) {
        return true;
    }
    bool going = true;
    for (auto& pending : remoteWrites_->Take(unit.Plan().name)) {
        // After an interruption the loop goes on only to answer the writes that are left. With
        // three pending and the second interrupted, the ends are Written, NotSent, NotSent if the
        // first went well.
        if (!going) {
            pending.done(RemoteWrites::End::NotSent);
            continue;
        }
        const UnitRun::Outcome written = unit.Write(pending.request, *line_, interruptFd);
        going = written != UnitRun::Outcome::Interrupted;
        failed_ = failed_ || written == UnitRun::Outcome::Failed;
        pending.done(written == UnitRun::Outcome::Ok       ? RemoteWrites::End::Written
                     : written == UnitRun::Outcome::Failed ? RemoteWrites::End::Failed
                                                           : RemoteWrites::End::NotSent);
    }
    return going;
}

// A down unit not tried still tells, each sweep, that it is down.
void LineRun::Missed(UnitRun& unit, int sweep) {
    ++unit.Cycles().sweepsMissed;
    unit.Controller().Emit(sweep, SkippedEvent{unit.Schedule().NextTry(sweep)});
    sink_.Flush();
}

bool LineRun::Sweep(int sweep, int interruptFd) {
    bool first = true;
    for (const auto& unit : units_) {
        if (!unit->Schedule().Due(sweep)) {
            Missed(*unit, sweep);
            continue;
        }
        // The gap lies only between units that are polled. With three units and the second not
        // due, there is one wait, before the third.
        if (!first && plan_.gapMs > 0 && WaitInterrupted(interruptFd, plan_.gapMs / 1000.0)) {
            return false;
        }
        first = false;
        if (!PollUnit(*unit, sweep, interruptFd)) {
            return false;
        }
    }
    return true;
}

void LineRun::Run(const RunPlan& plan, int interruptFd) {
    remoteWrites_ = plan.remoteWrites;
    for (const auto& unit : units_) {
        if (unit->HasStored()) {
            const UnitRun::Outcome outcome = unit->Cycle(0, *line_, interruptFd);
            if (outcome == UnitRun::Outcome::Interrupted) {
                return;
            }
            Note(*unit, 0, outcome);
            unit->Shown();
            sink_.Flush();
        }
    }
    for (int sweep = 1; plan.sweeps == 0 || sweep <= plan.sweeps; ++sweep) {
        // Set before the sweep starts, so after an interruption Sweeps() gives the number of the
        // sweep that was cut short.
        sweep_ = sweep;
        if (!Sweep(sweep, interruptFd)) {
            return;
        }
        if (plan.statsEvery > 0 && sweep % plan.statsEvery == 0) {
            Stats(sweep, false);
        }
        const bool last = plan.sweeps != 0 && sweep == plan.sweeps;
        // The interval is a pause after a sweep, not a fixed period: the time the sweep took is
        // not taken off. Three sweeps have two pauses, as none follows the last.
        if (!last && WaitInterrupted(interruptFd, plan.interval)) {
            return;
        }
    }
}

void LineRun::Stats(int sweep, bool final) {
    const LineStats& stats = line_->Stats();
    // The history's counts go with the line's event only; the units' events carry their cycle
    // counts instead.
    const auto counts = history_ != nullptr ? std::optional(history_->Counts()) : std::nullopt;
    sink_.Emit(Event{sweep, StatsEvent{stats.Get(), stats.Latency(), final, counts, std::nullopt},
                     plan_.name});
    for (const auto& unit : units_) {
        const LineStats& own = unit->Exchanges();
        unit->Controller().Emit(sweep, StatsEvent{own.Get(), own.Latency(), final, std::nullopt,
                                                  std::nullopt, unit->Cycles()});
    }
    sink_.Flush();
}

}  // namespace kt9::host
