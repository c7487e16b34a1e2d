#pragma once

#include "smd/SPModbus.h"

#include <json/value.h>

namespace kt9::host {

// The object request 801 returns; null while the device has none. Throws
// std::runtime_error when its text is no JSON.
Json::Value FetchSnapshot(SPModbus& device);

}  // namespace kt9::host
