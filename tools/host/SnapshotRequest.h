#pragma once

#include "smd/SPModbus.h"

#include <json/value.h>

namespace kt9::host {

// The object request 801 returns; null while the device has none. Throws
// std::runtime_error when its text is no JSON.
Json::Value FetchSnapshot(SPModbus& device);

// The live object behind request 803 (the one 801 writes out), without its
// text: to be read only on the thread that polls the device, between its
// rounds. A null value while the device has none.
const Json::Value& LiveSnapshot(SPModbus& device);

}  // namespace kt9::host
