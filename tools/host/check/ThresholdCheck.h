#pragma once

#include "tools/host/check/ConfigProblem.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace kt9::host {

// Checks "thresholdSetting" of `settings` (read from `file`) as a device in
// reporting mode 3 or 5 reads it; returns what was checked.
std::string CheckThresholds(const Json::Value& settings, const std::string& file, int mode,
                            std::vector<ConfigProblem>& problems);

}  // namespace kt9::host
