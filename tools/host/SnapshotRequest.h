#pragma once

#include "smd/SPModbus.h"

#include <json/value.h>

namespace kt9::host {

// The object request 801 returns; null while the device has none. Throws
// std::runtime_error when its text is no JSON.
Json::Value FetchSnapshot(SPModbus& device);

// A copy of the live object behind request 803 (the one 801 writes out),
// taken without its text: only on the thread that polls the device, between
// its rounds. Null while the device has none.
Json::Value CopySnapshot(SPModbus& device);

}  // namespace kt9::host
