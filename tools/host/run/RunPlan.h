#pragma once

#include "smd/SMDSPDevice.h"
#include "tools/host/HostOptions.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace kt9::host {

class RemoteWrites;

// What one unit of a run is: its device's settings and what to send it.
struct PlannedUnit {
    std::string name;
    int slave = 1;
    std::string settingsFile;  // for messages
    Json::Value settings;      // as the device's InitSetting gets them
    unsigned dataId = 12;
    std::string configDir;  // absolute; where the device searches ./ini/
    std::string scenario;   // for a simulated line; empty for none
    std::vector<WriteRequest> writes;
};

struct PlannedLine {
    std::string name;
    SMDSPDevice::LineSettings settings;  // the port is a path, or ignored when simulated
    bool simulated = false;
    int gapMs = 0;
    int downAfter = 3;  // 0: a unit never goes down
    int retryEvery = 10;
    std::vector<PlannedUnit> units;
};

// The lines and units of a run and how long it runs.
struct RunPlan {
    std::string site;  // the site file's name; empty without one
    std::vector<PlannedLine> lines;
    int sweeps = 3;  // 0: until interrupted
    double interval = 1.0;
    int statsEvery = 0;
    std::string history;
    int historyKeepDays = 0;
    std::string trace;
    std::string plugin;
    // Writes asked for while the run goes on (MQTT); null for none. Not owned.
    RemoteWrites* remoteWrites = nullptr;
};

// The sweeps (--cycles), interval, statistics, history, trace and plug-in of `options`.
inline void TakeRunOptions(const HostOptions& options, RunPlan& plan) {
    plan.sweeps = options.cycles;
    plan.interval = options.interval;
    plan.statsEvery = options.statsEvery;
    plan.history = options.history;
    plan.historyKeepDays = options.historyKeepDays;
    plan.trace = options.trace;
    plan.plugin = options.plugin;
}

}  // namespace kt9::host
