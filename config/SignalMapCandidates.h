#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kt9 {

// The signal map file paths a device tries, in order: the data id before the
// device type, YAML before INI, "./ini/" before "./ini/varnok/".
std::vector<std::string> SignalMapCandidates(std::uint32_t dataId, const std::string& deviceType);

// The first candidate that exists (readable or not), or the empty text.
std::string FindSignalMapFile(std::uint32_t dataId, const std::string& deviceType);

}  // namespace kt9
