#pragma once

#include "tools/host/HostOptions.h"

#include <json/value.h>

#include <string>

namespace kt9::host {

// Reads a settings file; throws std::runtime_error with the reader's errors.
Json::Value LoadSettings(const std::string& path);

// Writes the mode and the line settings given on the command line into the
// settings, where the device and the framework read them.
void ApplyOverrides(const HostOptions& options, Json::Value& settings);

// The reporting mode the device will take from `settings` ("appSetting" /
// "b_mode" as a decimal number, leniently), or 1.
int ReportingMode(const Json::Value& settings);

}  // namespace kt9::host
