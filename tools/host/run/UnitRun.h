#pragma once

#include "smd/Provider.h"
#include "tools/host/Plugin.h"
#include "tools/host/events/Event.h"
#include "tools/host/events/HostController.h"
#include "tools/host/run/RunPlan.h"
#include "tools/host/run/UnitSchedule.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace kt9::host {

class HistoryStore;
class Line;

// One unit of a line: its own device from the plug-in, the controller that
// turns what the device hands over into the unit's events, and its cycles.
class UnitRun {
public:
    enum class Outcome { Ok, Failed, Interrupted };

    // Creates the device and applies its settings inside its config
    // directory (the working directory is the process's: call one unit
    // after the other, before any line runs). Throws std::runtime_error.
    UnitRun(PlannedUnit plan, const PlannedLine& line, const ProviderList& providers,
            EventSink& sink, HistoryStore* history);

    const PlannedUnit& Plan() const { return plan_; }
    UnitSchedule& Schedule() { return schedule_; }
    HostController& Controller() { return *controller_; }
    // The start event of the unit on `port`.
    StartEvent Describe(const std::string& port, bool simulated,
                        const SMDSPDevice::LineSettings& line) const;
    // Takes the history's newest record of the unit to show as cycle 0.
    void LoadStored(HistoryStore& history);
    bool HasStored() const { return storedRecord_.has_value(); }

    // One poll cycle on `line`; cycle 0 shows the stored record. Unless
    // interrupted, Shown() ends it.
    Outcome Cycle(int cycle, Line& line, int interruptFd);
    // The snapshot event that ends the cycle.
    void Shown();
    Outcome Write(const WriteRequest& request, Line& line, int interruptFd);
    bool LastCycleOk() const { return lastCycleOk_; }

    // The unit's own statistics: its exchanges, which its line counts in
    // while the unit has it, and its cycles.
    LineStats& Exchanges() { return exchanges_; }
    CycleCounts& Cycles() { return cycles_; }

private:
    // Runs the device's exchanges; a device that throws ends them as failed.
    Outcome Exchange(Line& line, int interruptFd);
    void Failed(const std::string& what);

    PlannedUnit plan_;
    std::shared_ptr<HostController> controller_;
    DevicePtr device_;
    UnitSchedule schedule_;
    int mode_ = 1;
    std::optional<std::string> map_;
    std::optional<std::string> storedRecord_;
    int cycle_ = 0;
    bool fresh_ = false;
    std::optional<std::string> roundTime_;
    std::chrono::steady_clock::time_point roundAt_;
    bool lastCycleOk_ = true;
    LineStats exchanges_;
    CycleCounts cycles_;
};

}  // namespace kt9::host
