#pragma once

#include "tools/host/check/ConfigProblem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kt9::host {

// Checks the signal map file that a device with `dataId` and `deviceType`
// would choose under the working directory `configDir` in reporting mode 1,
// and the folders it searches; returns what was checked.
std::string CheckSignalMap(const std::string& configDir, std::uint32_t dataId,
                           const std::string& deviceType, std::vector<ConfigProblem>& problems);

}  // namespace kt9::host
