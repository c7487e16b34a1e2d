#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace kt9 {

// Signal name -> (signal id, name text) of the "AI" section.
using AnalogSignalMap = std::map<std::string, std::pair<std::string, std::string>>;
// Alarm name -> signal id of the "ALARM" section.
using AlarmSignalIdMap = std::map<std::string, std::string>;

// Largest signal map file read. The readers hold the whole document many
// times over in memory, which a bigger file could exhaust on a 32-bit host.
inline constexpr std::uintmax_t kMaxSignalMapBytes = std::uintmax_t{4} * 1024 * 1024;

// Thrown, before anything is read, for a file over kMaxSignalMapBytes. It
// leaves the readers as their own errors do; what() names the file and size.
class SignalMapTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Both readers add to the maps entry by entry, "AI" before "ALARM", and let
// the reader library's error out; what was stored before an error stays.

// yaml-cpp. A missing section, or one without entries, is skipped.
void ReadYamlSignalMap(const std::string& path, AnalogSignalMap& analog, AlarmSignalIdMap& alarms);

// Boost.PropertyTree INI. Both sections are required; each "ALARM" entry is
// logged as it is stored.
void ReadIniSignalMap(const std::string& path, AnalogSignalMap& analog, AlarmSignalIdMap& alarms);

}  // namespace kt9
