#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kt9::host {

// One problem of a configuration file: where it sits and what is wrong.
struct ConfigProblem {
    std::string file;     // the file as the user named it
    std::string path;     // dotted key path in the file; empty for the file as a whole
    std::string problem;  // what is wrong and what the device makes of it
};

// "<file>: <path>: <problem>", or "<file>: <problem>" without a path.
std::string ProblemText(const ConfigProblem& problem);

// What the framework's own reader finds wrong in "frameworkSetting" of
// `settings` (read from `file`): the problems that make a run refuse to start.
std::vector<ConfigProblem> FrameworkSettingProblems(const Json::Value& settings,
                                                    const std::string& file);

struct ConfigReport {
    std::string summary;                // what was checked
    std::vector<std::string> problems;  // one line each
};

// Checks the framework's settings and what a device of `deviceType` with `dataId` would load from
// `settings` with `configDir` as its working directory: the signal map file
// in mode 1, the threshold items in modes 3 and 5.
ConfigReport CheckConfig(const Json::Value& settings, const std::string& settingsName,
                         const std::string& configDir, std::uint32_t dataId,
                         const std::string& deviceType);

}  // namespace kt9::host
