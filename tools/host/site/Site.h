#pragma once

#include "smd/SMDSPDevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kt9::host {

// Registers a remote write may touch: `first` to `last`, both included.
struct RegisterRange {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
};

struct SiteUnit {
    std::string name;
    int slave = 1;
    std::string settings;  // absolute path of the settings file
    std::uint32_t dataId = 12;
    std::string configDir;  // absolute; where the device searches ./ini/
    std::string scenario;   // absolute; empty for none (sim lines only)
    std::vector<RegisterRange> writable;
    int sourceLine = 0;  // line of the unit in the site file
};

// The port text that asks for a built-in simulated line.
constexpr const char* kSimPort = "sim";

struct SiteLine {
    std::string name;
    // Port, baud rate, parity, bits, time-out, retries, echo and RS-485 as
    // the framework reads them; the port is kSimPort or an absolute path.
    SMDSPDevice::LineSettings settings;
    int gapMs = 0;        // pause between two units' exchanges
    int downAfter = 3;    // failed cycles in a row before a unit is down
    int retryEvery = 10;  // a down unit is tried once every N sweeps
    std::vector<SiteUnit> units;
    int sourceLine = 0;  // line of the line's entry in the site file

    bool Simulated() const { return settings.port == kSimPort; }
};

struct Site {
    std::string name;
    std::string file;  // absolute path of the site file
    std::vector<SiteLine> lines;
};

// One problem of a site file: where it sits and why it is one.
struct SiteProblem {
    std::string file;
    int line = 0;  // 1-based; 0 for the file as a whole
    std::string reason;
};

// "<file>:<line>: <reason>", or "<file>: <reason>" without a line.
std::string SiteProblemText(const SiteProblem& problem);

}  // namespace kt9::host
