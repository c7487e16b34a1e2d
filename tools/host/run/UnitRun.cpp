/*
 * Runs one unit's device: sets it up, takes it through poll cycles and writes, and judges how each
 * went. The device hands its data and errors to the controller, so Cycle and Write compare the
 * controller's counters from before and after to tell success and new data. A cycle is closed by a
 * separate call to Shown, which uses the cycle number, freshness and round time that Cycle left
 * behind. An interrupted cycle leaves those as they were.
 */
#include "tools/host/run/UnitRun.h"

#include "config/SignalMapCandidates.h"
#include "tools/common/LocalTimeText.h"
#include "tools/host/LineDriver.h"
#include "tools/host/Log.h"
#include "tools/host/Settings.h"
#include "tools/host/SnapshotRequest.h"
#include "tools/host/WorkingDirectory.h"
#include "tools/host/history/HistoryStore.h"
#include "tools/host/line/Line.h"
#include "tools/host/line/Rs485.h"
#include "tools/host/site/FrameworkLine.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace kt9::host {
namespace {

// The device answers a code it does not handle with its write outcome (a
// 32-bit int) before the framework sees the request.
constexpr int kWriteOutcomeRequest = 900;

using Clock = std::chrono::steady_clock;

// Gives -1 unless the device filled in the whole 32-bit outcome, so a missing answer is not taken
// for success, which is 1.
int WriteOutcome(SPModbus& device) {
    std::int32_t outcome = -1;
    int size = 0;
    device.DeviceIoControl(kWriteOutcomeRequest, nullptr, 0, &outcome, sizeof outcome, size);
    return size == static_cast<int>(sizeof outcome) ? outcome : -1;
}

// The signal map file the device loads, as an absolute path.
std::optional<std::string> SignalMapFile(const std::string& configDir, unsigned dataId,
                                         const std::string& deviceType) {
    // The search depends on the working directory and may give a relative path, so realpath has to
    // run while this object is still alive.
    const WorkingDirectory inConfigDir(configDir);
    const std::string found = FindSignalMapFile(dataId, deviceType);
    char resolved[PATH_MAX];
    if (found.empty() || ::realpath(found.c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    return std::string(resolved);
}

}  // namespace

// `plan` is moved into plan_, the first member, so everything after it must read plan_ and not the
// emptied parameter.
UnitRun::UnitRun(PlannedUnit plan, const PlannedLine& line, const ProviderList& providers,
                 EventSink& sink, HistoryStore* history)
    : plan_(std::move(plan)),
      controller_(std::make_shared<HostController>(sink, plan_.name, line.name)),
      device_(CreateModbusDevice(providers)),
      schedule_(line.downAfter, line.retryEvery) {
    if (!device_) {
        throw std::runtime_error("the plug-in offers no Modbus device");
    }
    if (history != nullptr) {
        controller_->AttachHistory(history, plan_.name);
    }
    device_->Init(controller_, plan_.dataId, Json::Value());
    device_->InitV(nullptr, plan_.dataId, Json::Value());
    bool clean = false;
    {
        // The block keeps the change of directory to InitSetting alone. The directory belongs to
        // the whole process, so it must not last longer than needed.
        const WorkingDirectory inConfigDir(plan_.configDir);
        clean = device_->InitSetting(plan_.settings);
    }
    // Settings that were not applied cleanly only cause a warning; the unit still takes part in
    // the run.
    if (!clean) {
        Log(LogLevel::Warn,
            plan_.settingsFile + ": the settings were not applied cleanly (see above)");
    }
    // The mode has to be read before the next line drops the settings.
    mode_ = ReportingMode(plan_.settings);
    plan_.settings = Json::Value();  // the device keeps what it needs
    if (mode_ == 1) {
        map_ = SignalMapFile(plan_.configDir, plan_.dataId, device_->DeviceType());
    }
}

StartEvent UnitRun::Describe(const std::string& port, bool simulated,
                             const SMDSPDevice::LineSettings& line) const {
    // The slave address is the device's own answer, not the one in the plan.
    return StartEvent{port,
                      simulated,
                      line.baudRate,
                      *ParityLetter(line.parity),
                      line.dataBits,
                      line.stopBits,
                      device_->SlaveAddress(),
                      line.responseTimeoutMs,
                      line.retries,
                      line.echo,
                      Rs485ModeName(line.rs485.mode),
                      mode_,
                      KT9_VERSION,
                      map_};
}

void UnitRun::LoadStored(HistoryStore& history) {
    storedRecord_ = history.Newest(plan_.name, plan_.dataId);
}

void UnitRun::Failed(const std::string& what) {
    controller_->Report(ErrorEvent{what, std::nullopt, std::nullopt, 0});
    try {
        // A device that threw in the middle of an exchange may still be waiting for its answer;
        // the timeout tells it that none will come.
        if (device_->IsProcessing()) {
            device_->on_timeout();
        }
    } catch (...) {
        // Told once; a device that throws again stays failed for this cycle,
        // which is already reported.
    }
}

UnitRun::Outcome UnitRun::Exchange(Line& line, int interruptFd) {
    // An exception from the exchanges becomes a failed outcome here. Write depends on this, as it
    // has no handler of its own.
    try {
        switch (RunExchanges(*device_, line, *controller_, interruptFd)) {
            case ExchangeEnd::Interrupted: return Outcome::Interrupted;
            case ExchangeEnd::LineFailed: return Outcome::Failed;
            case ExchangeEnd::Idle: return Outcome::Ok;
        }
    } catch (const std::exception& error) {
        Failed(std::string("the device failed: ") + error.what());
    } catch (...) {
        Failed("the device failed with an unknown exception");
    }
    return Outcome::Failed;
}

UnitRun::Outcome UnitRun::Cycle(int cycle, Line& line, int interruptFd) {
    controller_->SetCycle(cycle);
    line.SetCycle(cycle);
    // An interruption during this wait comes before the round event, so no round is opened that
    // would never be closed.
    if (!line.WaitReopen(interruptFd)) {
        return Outcome::Interrupted;
    }
    // Taken once, so the round event and the later snapshot carry the same text for this cycle.
    const std::string time = tools::LocalTimeText();
    controller_->Emit(cycle, RoundEvent{time});
    const int errorsBefore = controller_->Errors();
    const int recordsBefore = controller_->Records();
    bool ok = true;
    try {
        if (cycle == 0) {
            if (!storedRecord_ || !device_->LoadFromCache(*storedRecord_)) {
                controller_->Emit(cycle, ErrorEvent{"no usable record in the history", std::nullopt,
                                                    std::nullopt, 0});
                ok = false;
            }
        } else if (!line.Up()) {
            // With the link down the device is not asked at all, and the cycle counts as skipped
            // and failed.
            line.Stats().SkippedCycle();
            controller_->Emit(
                cycle, ErrorEvent{"the link to " + line.Config().path + " is down: cycle skipped",
                                  std::nullopt, LineFault::Io, 0});
            ok = false;
        } else {
            device_->RefreshStatus();
            // Only an interruption is picked out here. Other ends go on to the verdict below,
            // which rests on the error count.
            if (Exchange(line, interruptFd) == Outcome::Interrupted) {
                // Returning here leaves lastCycleOk_ as it was, so after Ctrl-C the exit code
                // speaks of the last cycle that was completed.
                return Outcome::Interrupted;
            }
        }
    } catch (const std::exception& error) {
        Failed(std::string("the device failed: ") + error.what());
    } catch (...) {
        Failed("the device failed with an unknown exception");
    }
    // Both parts are needed: ok is cleared where no poll or stored record was possible, and the
    // count catches errors reported during the exchanges or by Failed.
    lastCycleOk_ = ok && controller_->Errors() == errorsBefore;
    cycle_ = cycle;
    // Freshness is separate from success: a cycle that failed late may still have brought a
    // record. Without a new one the old round time stays, so the age in the snapshot keeps
    // growing.
    fresh_ = controller_->Records() != recordsBefore;
    if (fresh_) {
        roundTime_ = time;
        roundAt_ = Clock::now();
    }
    return lastCycleOk_ ? Outcome::Ok : Outcome::Failed;
}

void UnitRun::Shown() {
    std::optional<double> age;
    if (roundTime_) {
        const double seconds = std::chrono::duration<double>(Clock::now() - roundAt_).count();
        // Rounded to milliseconds: 1.23456 s becomes 1.235. The steady clock keeps the age right
        // when the wall clock is set. Before the first record, time and age are both empty.
        age = std::round(seconds * 1000.0) / 1000.0;
    }
    controller_->Emit(cycle_, SnapshotEvent{&LiveSnapshot(*device_), fresh_, roundTime_, age});
}

UnitRun::Outcome UnitRun::Write(const WriteRequest& request, Line& line, int interruptFd) {
    const int errorsBefore = controller_->Errors();
    int size = 0;
    // The size is in bytes, so a register and one value make 4. This call only hands the request
    // to the device; Exchange does the traffic, and the outcome can be asked for after that.
    device_->DeviceIoControl(request.code, request.words.data(),
                             static_cast<int>(request.words.size() * sizeof(std::uint16_t)),
                             nullptr, 0, size);
    const Outcome exchanged = Exchange(line, interruptFd);
    if (exchanged == Outcome::Interrupted) {
        return exchanged;
    }
    const int outcome = WriteOutcome(*device_);
    controller_->Emit(std::nullopt, WriteEvent{request.code, outcome});
    // The device must report 1 and no error may have been added since the start; either one
    // missing makes the write failed.
    return outcome == 1 && controller_->Errors() == errorsBefore ? Outcome::Ok : Outcome::Failed;
}

}  // namespace kt9::host
