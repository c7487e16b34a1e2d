#pragma once

#include "smd/SMDVDevice.h"

#include <cstdint>
#include <string>

namespace kt9 {

// Whether `value` is due for an analog change report under `setting` at
// `now` (seconds since the epoch): moved past the absolute or the relative
// band around the last reported value, or the report period has run out.
bool AoReportDue(const SMDVDevice::BAOSetting& setting, float value, std::int64_t now);

// The id under which a signal's report setting may stand instead of its own:
// the fourth character becomes '6' and the ninth '1'. Ids too short for that
// are used unchanged.
std::string AlternativeId(const std::string& signalId);

}  // namespace kt9
