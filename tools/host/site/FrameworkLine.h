#pragma once

#include "smd/SMDSPDevice.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace kt9::host {

// What "frameworkSetting.line" sets: the line and the slave.
struct FrameworkLine {
    SMDSPDevice::LineSettings settings;
    int slave = 1;
};

// A value of a "line" object that the framework does not take.
struct LineKeyProblem {
    std::string path;    // key path inside the line object ("baudRate", "rs485.mode")
    std::string reason;  // what the framework finds wrong
};

// Reads `line` (what "frameworkSetting.line" would hold) with the framework's
// own reader and rules, starting from a new device's values. Returns the
// problems; only without any is `values` set.
std::vector<LineKeyProblem> ReadFrameworkLine(const Json::Value& line, FrameworkLine& values);

// "N", "E" or "O".
const char* ParityLetter(EnumParity parity);

}  // namespace kt9::host
