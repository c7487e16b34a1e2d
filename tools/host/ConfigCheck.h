#pragma once

#include "tools/host/check/ConfigProblem.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kt9::host {

struct ConfigReport {
    std::string summary;                // what was checked
    std::vector<std::string> problems;  // one line each, as ProblemText writes them
};

// What the framework's own reader finds wrong in "frameworkSetting" of
// `settings` (read from `file`): the problems that make a run refuse to start.
std::vector<ConfigProblem> FrameworkSettingProblems(const Json::Value& settings,
                                                    const std::string& file);

// Checks `settings`, read from the file `settingsName`, with the readers the
// framework and the device use: the framework's settings, repeated keys,
// the reporting mode, and what a device of `deviceType` with `dataId` loads
// for its mode with `configDir` as its working directory (the signal map
// file in mode 1, the threshold items in modes 3 and 5).
ConfigReport CheckConfig(const Json::Value& settings, const std::string& settingsName,
                         const std::string& configDir, std::uint32_t dataId,
                         const std::string& deviceType);

}  // namespace kt9::host
