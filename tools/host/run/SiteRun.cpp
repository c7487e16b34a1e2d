#include "tools/host/run/SiteRun.h"

#include "tools/common/FrameTrace.h"
#include "tools/host/HostRun.h"
#include "tools/host/Log.h"
#include "tools/host/Plugin.h"
#include "tools/host/history/HistoryStore.h"
#include "tools/host/run/LineRun.h"
#include "tools/host/run/LockedSink.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kt9::host {
namespace {

class SiteRun {
public:
    SiteRun(RunPlan plan, EventSink& sink, int interruptFd, Rs485Ioctl rs485Ioctl)
        : plan_(std::move(plan)), sink_(sink), interruptFd_(interruptFd), rs485Ioctl_(rs485Ioctl) {}

    int Execute();

private:
    void SetUp();
    // False when a line ended in an exception.
    bool RunLines();
    int Interrupted() const;

    RunPlan plan_;
    LockedSink sink_;
    const int interruptFd_;
    const Rs485Ioctl rs485Ioctl_;
    // Members go in reverse order: the lines and their devices, then the
    // providers and the library whose code they run.
    std::optional<PluginLibrary> library_;
    ProviderList providers_;
    std::optional<HistoryStore> history_;
    std::optional<tools::FrameTrace> trace_;
    std::vector<std::unique_ptr<LineRun>> lines_;
};

void SiteRun::SetUp() {
    trace_.emplace(plan_.trace);
    if (!plan_.history.empty()) {
        history_.emplace(plan_.history, plan_.historyKeepDays);
    }
    library_.emplace(plan_.plugin);
    providers_ = library_->Providers();
    HistoryStore* history = history_ ? &*history_ : nullptr;
    // The devices search ./ini/ in the process's working directory: every
    // unit's settings are applied here, one after the other, before any
    // line runs.
    std::vector<std::vector<std::unique_ptr<UnitRun>>> units;
    for (auto& line : plan_.lines) {
        auto& ofLine = units.emplace_back();
        for (auto& unit : line.units) {
            ofLine.push_back(std::make_unique<UnitRun>(unit, line, providers_, sink_, history));
            // The device keeps what it needs: a unit's tree of settings
            // holds tens of KiB.
            unit.settings = Json::Value();
            if (history_) {
                ofLine.back()->LoadStored(*history_);
            }
        }
    }
    for (std::size_t i = 0; i < plan_.lines.size(); ++i) {
        lines_.push_back(std::make_unique<LineRun>(plan_.lines[i], std::move(units[i]), sink_,
                                                   *trace_, rs485Ioctl_, history));
    }
    for (const auto& line : lines_) {
        line->EmitStarts();
    }
}

bool SiteRun::RunLines() {
    std::vector<char> ended(lines_.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        threads.emplace_back([this, i, &ended] {
            try {
                lines_[i]->Run(plan_, interruptFd_);
            } catch (const std::exception& error) {
                Log(LogLevel::Error, error.what());
                ended[i] = 1;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    return std::find(ended.begin(), ended.end(), 1) == ended.end();
}

// SIGTERM is a service manager's stop: a clean end. Ctrl-C tells how the
// last cycle of each unit went.
int SiteRun::Interrupted() const {
    bool lastFailed = false;
    for (const auto& line : lines_) {
        lastFailed = lastFailed || line->LastCycleFailed();
    }
    char signal = 0;
    const ssize_t got = ::read(interruptFd_, &signal, 1);
    if (got == 1 && signal == SIGTERM) {
        return kExitOk;
    }
    return lastFailed ? kExitCycleFailed : kExitOk;
}

int SiteRun::Execute() {
    try {
        SetUp();
    } catch (const std::exception& error) {
        Log(LogLevel::Error, error.what());
        return kExitSetup;
    }
    bool failed = !RunLines();
    pollfd fd{interruptFd_, POLLIN, 0};
    const bool interrupted = ::poll(&fd, 1, 0) > 0;
    for (const auto& line : lines_) {
        line->Stats(line->Sweeps(), true);
        failed = failed || line->Failed();
    }
    if (interrupted) {
        return Interrupted();
    }
    return failed ? kExitCycleFailed : kExitOk;
}

}  // namespace

int RunPlanned(RunPlan plan, EventSink& sink, int interruptFd, Rs485Ioctl rs485Ioctl) {
    return SiteRun(std::move(plan), sink, interruptFd, rs485Ioctl).Execute();
}

}  // namespace kt9::host
