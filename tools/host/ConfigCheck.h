#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kt9::host {

struct ConfigReport {
    std::string summary;                // what was checked
    std::vector<std::string> problems;  // one line each
};

// Checks what a device of `deviceType` with `dataId` would load from
// `settings` with `configDir` as its working directory: the signal map file
// in mode 1, the threshold items in modes 3 and 5.
ConfigReport CheckConfig(const Json::Value& settings, const std::string& settingsName,
                         const std::string& configDir, std::uint32_t dataId,
                         const std::string& deviceType);

}  // namespace kt9::host
