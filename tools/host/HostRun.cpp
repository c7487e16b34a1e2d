#include "tools/host/HostRun.h"

#include "tools/common/LocalTimeText.h"
#include "tools/host/HistoryStore.h"
#include "tools/host/HostController.h"
#include "tools/host/LineDriver.h"
#include "tools/host/Plugin.h"
#include "tools/host/SerialPort.h"
#include "tools/host/Settings.h"
#include "tools/host/WorkingDirectory.h"
#include "tools/sim/Scenario.h"
#include "tools/sim/SimServer.h"

#include <json/reader.h>
#include <poll.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kt9::host {
namespace {

constexpr int kSnapshotRequest = 801;
// The device answers a code it does not handle with its write outcome (a
// 32-bit int) before the framework sees the request.
constexpr int kWriteOutcomeRequest = 900;

Json::Value FetchSnapshot(SPModbus& device) {
    std::vector<char> buffer(16384);
    int size = 0;
    int result = device.DeviceIoControl(kSnapshotRequest, nullptr, 0, buffer.data(),
                                        static_cast<int>(buffer.size()), size);
    if (result != 0 && size > static_cast<int>(buffer.size())) {
        buffer.resize(static_cast<std::size_t>(size));
        result = device.DeviceIoControl(kSnapshotRequest, nullptr, 0, buffer.data(),
                                        static_cast<int>(buffer.size()), size);
    }
    Json::Value snapshot;
    if (result != 0 || size <= 0 || size > static_cast<int>(buffer.size())) {
        return snapshot;
    }
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(buffer.data(), buffer.data() + size, &snapshot, &errors)) {
        throw std::runtime_error("the snapshot is no JSON: " + errors);
    }
    return snapshot;
}

int WriteOutcome(SPModbus& device) {
    std::int32_t outcome = -1;
    int size = 0;
    device.DeviceIoControl(kWriteOutcomeRequest, nullptr, 0, &outcome, sizeof outcome, size);
    return size == static_cast<int>(sizeof outcome) ? outcome : -1;
}

SerialSettings PortSettings(const SMDSPDevice::LineSettings& line) {
    return SerialSettings{line.baudRate, line.parity, line.dataBits, line.stopBits};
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

class Run {
public:
    Run(const HostOptions& options, EventSink& sink, int interruptFd)
        : options_(options), sink_(sink), interruptFd_(interruptFd) {}

    int Execute();

private:
    void SetUp();
    // Returns false when interrupted.
    bool Cycle(int cycle);
    bool Write(const WriteRequest& request);
    bool Exchange();

    const HostOptions& options_;
    EventSink& sink_;
    const int interruptFd_;
    std::shared_ptr<HostController> controller_ = std::make_shared<HostController>(sink_);
    std::optional<HistoryStore> history_;
    std::optional<PluginDevice> plugin_;
    std::optional<sim::SimServer> sim_;
    std::optional<SerialPort> port_;
    int timeoutMs_ = 1000;
    bool failed_ = false;
};

void Run::SetUp() {
    Json::Value settings = LoadSettings(options_.settings);
    ApplyOverrides(options_, settings);
    if (!options_.history.empty()) {
        history_.emplace(options_.history);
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
        std::cerr << "kt9-host: the framework reported problems in the settings (see above)"
                  << std::endl;
    }
    const SMDSPDevice::LineSettings line = device.Line();
    timeoutMs_ = line.responseTimeoutMs;
    std::string portPath = options_.port;
    if (portPath.empty()) {
        sim::Scenario scenario;
        if (!options_.scenario.empty()) {
            scenario = sim::LoadScenario(options_.scenario);
        }
        sim_.emplace(device.SlaveAddress(), std::move(scenario));
        portPath = sim_->Port();
        std::cerr << "kt9-host: built-in simulated unit on " << portPath << std::endl;
    }
    port_.emplace(portPath, PortSettings(line));
    controller_->AttachPort(&*port_);
    if (history_) {
        controller_->AttachHistory(&*history_);
    }
}

bool Run::Exchange() {
    SPModbus& device = plugin_->Device();
    switch (RunExchanges(device, *port_, *controller_, timeoutMs_, interruptFd_)) {
        case ExchangeEnd::Idle: return true;
        case ExchangeEnd::Interrupted: return false;
        case ExchangeEnd::LineFailed: failed_ = true; return true;
    }
    return true;
}

bool Run::Cycle(int cycle) {
    SPModbus& device = plugin_->Device();
    controller_->SetCycle(cycle);
    sink_.Round(cycle, tools::LocalTimeText());
    const int errorsBefore = controller_->Errors();
    if (cycle == 0) {
        const auto record = history_->Newest(options_.dataId);
        if (!record || !device.LoadFromCache(*record)) {
            sink_.Error(cycle, "no usable record in the history");
        }
    } else {
        device.RefreshStatus();
        if (!Exchange()) {
            return false;
        }
    }
    failed_ = failed_ || controller_->Errors() != errorsBefore;
    sink_.Snapshot(cycle, FetchSnapshot(device));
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
    sink_.Write(request.code, outcome);
    return true;
}

int Run::Execute() {
    try {
        SetUp();
    } catch (const std::exception& error) {
        std::cerr << "kt9-host: " << error.what() << std::endl;
        return kExitSetup;
    }
    try {
        if (history_ && history_->Newest(options_.dataId) && !Cycle(0)) {
            return kExitOk;
        }
        for (int cycle = 1; options_.cycles == 0 || cycle <= options_.cycles; ++cycle) {
            if (!Cycle(cycle)) {
                return kExitOk;
            }
            if (cycle == 1) {
                for (const auto& request : options_.writes) {
                    if (!Write(request)) {
                        return kExitOk;
                    }
                }
            }
            const bool last = options_.cycles != 0 && cycle == options_.cycles;
            if (!last && WaitInterrupted(interruptFd_, options_.interval)) {
                return kExitOk;
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "kt9-host: " << error.what() << std::endl;
        return kExitCycleFailed;
    }
    return failed_ ? kExitCycleFailed : kExitOk;
}

}  // namespace

int RunHost(const HostOptions& options, EventSink& sink, int interruptFd) {
    return Run(options, sink, interruptFd).Execute();
}

}  // namespace kt9::host
