#include "tools/host/HostRun.h"

#include "config/SignalMapCandidates.h"
#include "present/RequestCodes.h"
#include "tools/common/FrameTrace.h"
#include "tools/common/LocalTimeText.h"
#include "tools/host/ConfigCheck.h"
#include "tools/host/LineDriver.h"
#include "tools/host/Plugin.h"
#include "tools/host/Settings.h"
#include "tools/host/SnapshotRequest.h"
#include "tools/host/WorkingDirectory.h"
#include "tools/host/events/HostController.h"
#include "tools/host/history/HistorySchema.h"
#include "tools/host/history/HistoryStore.h"
#include "tools/host/line/Line.h"
#include "tools/sim/Scenario.h"
#include "tools/sim/SimServer.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kt9::host {
namespace {

// The device answers a code it does not handle with its write outcome (a
// 32-bit int) before the framework sees the request.
constexpr int kWriteOutcomeRequest = 900;

using Clock = std::chrono::steady_clock;

int WriteOutcome(SPModbus& device) {
    std::int32_t outcome = -1;
    int size = 0;
    device.DeviceIoControl(kWriteOutcomeRequest, nullptr, 0, &outcome, sizeof outcome, size);
    return size == static_cast<int>(sizeof outcome) ? outcome : -1;
}

char ParityLetter(EnumParity parity) {
    return parity == PARITY_EVEN ? 'E' : parity == PARITY_ODD ? 'O' : 'N';
}

// True when `interruptFd` became readable within `seconds`.
bool WaitInterrupted(int interruptFd, double seconds) {
    pollfd fd{interruptFd, POLLIN, 0};
    const int ms = static_cast<int>(std::lround(seconds * 1000.0));
    for (;;) {
        const int ready = poll(&fd, 1, ms);
        if (ready >= 0 || errno != EINTR) {
            return ready > 0;
        }
    }
}

// The signal map file the device will load, as an absolute path.
std::optional<std::string> SignalMapFile(const std::string& configDir, unsigned dataId,
                                         const std::string& deviceType) {
    const WorkingDirectory inConfigDir(configDir);
    const std::string found = FindSignalMapFile(dataId, deviceType);
    char resolved[PATH_MAX];
    if (found.empty() || ::realpath(found.c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    return std::string(resolved);
}

// Line settings of the command line that the framework's settings do not carry.
void ApplyLineOptions(const HostOptions& options, SMDSPDevice::LineSettings& line) {
    if (options.retries) {
        line.retries = *options.retries;
    }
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

// The framework would keep its defaults for what it cannot take; polling a
// unit with settings nobody asked for helps no one.
void RefuseFrameworkProblems(const Json::Value& settings, const std::string& file) {
    const auto problems = FrameworkSettingProblems(settings, file);
    if (problems.empty()) {
        return;
    }
    for (const auto& problem : problems) {
        std::cerr << "kt9-host: " << ProblemText(problem) << std::endl;
    }
    throw std::runtime_error(file + ": " + std::to_string(problems.size()) + " problem" +
                             (problems.size() == 1 ? "" : "s") +
                             " in \"frameworkSetting\": not polling");
}

StartEvent DescribeStart(const std::string& port, bool simulated,
                         const SMDSPDevice::LineSettings& line, int slave, int mode) {
    return StartEvent{port,
                      simulated,
                      line.baudRate,
                      ParityLetter(line.parity),
                      line.dataBits,
                      line.stopBits,
                      slave,
                      line.responseTimeoutMs,
                      line.retries,
                      line.echo,
                      Rs485ModeName(line.rs485.mode),
                      mode,
                      KT9_VERSION,
                      std::nullopt};
}

class Run {
public:
    Run(const HostOptions& options, EventSink& sink, int interruptFd, Rs485Ioctl rs485Ioctl)
        : options_(options), sink_(sink), interruptFd_(interruptFd), rs485Ioctl_(rs485Ioctl) {}

    int Execute();

private:
    void SetUp();
    // Returns false when interrupted.
    bool Cycle(int cycle);
    bool Write(const WriteRequest& request);
    bool Exchange();
    void Stats(bool final);
    int Interrupted() const;

    const HostOptions& options_;
    EventSink& sink_;
    const int interruptFd_;
    const Rs485Ioctl rs485Ioctl_;
    std::shared_ptr<HostController> controller_ = std::make_shared<HostController>(sink_);
    std::optional<HistoryStore> history_;
    std::optional<std::string> storedRecord_;  // the history's newest, loaded as cycle 0
    std::optional<PluginDevice> plugin_;
    std::optional<sim::SimServer> sim_;
    std::optional<tools::FrameTrace> trace_;
    std::optional<Line> line_;
    std::optional<std::string> roundTime_;
    Clock::time_point roundAt_;
    int cycle_ = 0;
    bool lastCycleOk_ = true;
    bool failed_ = false;
};

void Run::SetUp() {
    Json::Value settings = LoadSettings(options_.settings);
    ApplyOverrides(options_, settings);
    RefuseFrameworkProblems(settings, options_.settings);
    trace_.emplace(options_.trace);
    if (!options_.history.empty()) {
        history_.emplace(options_.history, options_.historyKeepDays);
    }
    plugin_.emplace(options_.plugin);
    SPModbus& device = plugin_->Device();
    device.Init(controller_, options_.dataId, Json::Value());
    device.InitV(nullptr, options_.dataId, Json::Value());
    bool frameworkClean = false;
    {
        const WorkingDirectory inConfigDir(options_.configDir);
        frameworkClean = device.InitSetting(settings);
    }
    if (!frameworkClean) {
        std::cerr << "kt9-host: the settings were not applied cleanly (see above)" << std::endl;
    }
    SMDSPDevice::LineSettings line = device.Line();
    ApplyLineOptions(options_, line);
    const bool simulated = options_.sim || line.port.empty();
    std::string portPath = line.port;
    if (simulated) {
        sim::Scenario scenario;
        if (!options_.scenario.empty()) {
            scenario = sim::LoadScenario(options_.scenario);
        }
        sim_.emplace(device.SlaveAddress(), std::move(scenario));
        portPath = sim_->Port();
    }
    const SerialSettings serial{line.baudRate, line.parity, line.dataBits, line.stopBits,
                                line.rs485};
    line_.emplace(LineConfig{portPath, serial, line.responseTimeoutMs, line.retries, line.echo},
                  sink_, *trace_, rs485Ioctl_);
    if (history_) {
        controller_->AttachHistory(&*history_, kDefaultUnit);
    }
    const int mode = ReportingMode(settings);
    StartEvent start = DescribeStart(portPath, simulated, line, device.SlaveAddress(), mode);
    if (mode == 1) {
        start.map = SignalMapFile(options_.configDir, options_.dataId, device.DeviceType());
    }
    sink_.Emit(Event{std::nullopt, std::move(start)});
}

bool Run::Exchange() {
    SPModbus& device = plugin_->Device();
    return RunExchanges(device, *line_, *controller_, interruptFd_) != ExchangeEnd::Interrupted;
}

bool Run::Cycle(int cycle) {
    SPModbus& device = plugin_->Device();
    cycle_ = cycle;
    controller_->SetCycle(cycle);
    line_->SetCycle(cycle);
    if (!line_->WaitReopen(interruptFd_)) {
        return false;
    }
    const std::string time = tools::LocalTimeText();
    sink_.Emit(Event{cycle, RoundEvent{time}});
    const int errorsBefore = controller_->Errors();
    const int recordsBefore = controller_->Records();
    bool ok = true;
    if (cycle == 0) {
        if (!storedRecord_ || !device.LoadFromCache(*storedRecord_)) {
            sink_.Emit(Event{cycle, ErrorEvent{"no usable record in the history", std::nullopt,
                                               std::nullopt, 0}});
            ok = false;
        }
    } else if (!line_->Up()) {
        line_->Stats().SkippedCycle();
        sink_.Emit(Event{
            cycle, ErrorEvent{"the link to " + line_->Config().path + " is down: cycle skipped",
                              std::nullopt, LineFault::Io, 0}});
        ok = false;
    } else {
        device.RefreshStatus();
        if (!Exchange()) {
            return false;
        }
    }
    lastCycleOk_ = ok && controller_->Errors() == errorsBefore;
    failed_ = failed_ || !lastCycleOk_;
    const bool fresh = controller_->Records() != recordsBefore;
    if (fresh) {
        roundTime_ = time;
        roundAt_ = Clock::now();
    }
    std::optional<double> age;
    if (roundTime_) {
        const double seconds = std::chrono::duration<double>(Clock::now() - roundAt_).count();
        age = std::round(seconds * 1000.0) / 1000.0;
    }
    sink_.Emit(Event{cycle, SnapshotEvent{FetchSnapshot(device), fresh, roundTime_, age}});
    if (options_.statsEvery > 0 && cycle > 0 && cycle % options_.statsEvery == 0) {
        Stats(false);
    }
    return true;
}

bool Run::Write(const WriteRequest& request) {
    SPModbus& device = plugin_->Device();
    const int errorsBefore = controller_->Errors();
    int size = 0;
    device.DeviceIoControl(request.code, request.words.data(),
                           static_cast<int>(request.words.size() * sizeof(std::uint16_t)), nullptr,
                           0, size);
    if (!Exchange()) {
        return false;
    }
    const int outcome = WriteOutcome(device);
    failed_ = failed_ || outcome != 1 || controller_->Errors() != errorsBefore;
    sink_.Emit(Event{std::nullopt, WriteEvent{request.code, outcome}});
    return true;
}

void Run::Stats(bool final) {
    const LineStats& stats = line_->Stats();
    const auto history = history_ ? std::optional(history_->Counts()) : std::nullopt;
    sink_.Emit(Event{cycle_, StatsEvent{stats.Get(), stats.Latency(), final, history}});
}

// SIGTERM is a service manager's stop: a clean end. Ctrl-C tells how the
// last cycle went.
int Run::Interrupted() const {
    char signal = 0;
    const ssize_t got = ::read(interruptFd_, &signal, 1);
    if (got == 1 && signal == SIGTERM) {
        return kExitOk;
    }
    return lastCycleOk_ ? kExitOk : kExitCycleFailed;
}

int Run::Execute() {
    try {
        SetUp();
    } catch (const std::exception& error) {
        std::cerr << "kt9-host: " << error.what() << std::endl;
        return kExitSetup;
    }
    int result = kExitOk;
    try {
        if (history_) {
            storedRecord_ = history_->Newest(kDefaultUnit, options_.dataId);
        }
        bool interrupted = storedRecord_ && !Cycle(0);
        for (int cycle = 1; !interrupted && (options_.cycles == 0 || cycle <= options_.cycles);
             ++cycle) {
            interrupted = !Cycle(cycle);
            for (std::size_t i = 0; !interrupted && cycle == 1 && i < options_.writes.size(); ++i) {
                interrupted = !Write(options_.writes[i]);
            }
            const bool last = options_.cycles != 0 && cycle == options_.cycles;
            interrupted =
                interrupted || (!last && WaitInterrupted(interruptFd_, options_.interval));
        }
        result = interrupted ? Interrupted() : failed_ ? kExitCycleFailed : kExitOk;
    } catch (const std::exception& error) {
        std::cerr << "kt9-host: " << error.what() << std::endl;
        result = kExitCycleFailed;
    }
    Stats(true);
    return result;
}

}  // namespace

int RunHost(const HostOptions& options, EventSink& sink, int interruptFd, Rs485Ioctl rs485Ioctl) {
    return Run(options, sink, interruptFd, rs485Ioctl).Execute();
}

}  // namespace kt9::host
