#pragma once

#include <json/value.h>

#include <string>
#include <vector>

namespace smd {

// A value of "frameworkSetting" that the framework does not take: its dotted
// key path (starting with "frameworkSetting") and what is wrong with it.
struct SettingsProblem {
    std::string path;
    std::string problem;
};

// The problems SPModbus::InitSetting would report for `settings`, found by
// the same reader, without writing them anywhere or touching a device. For
// hosts that refuse settings the framework would only warn about.
std::vector<SettingsProblem> FrameworkSettingProblems(const Json::Value& settings);

}  // namespace smd
