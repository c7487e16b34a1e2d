#pragma once

#include <json/value.h>

#include <string>

namespace kt9 {

// The compact JSON text of `value`: byte for byte what Json::FastWriter
// writes (one line, a newline at the end), built faster. The snapshot's keys
// and texts come back round after round, so their escaped forms are kept per
// thread, and reals are formatted without printf.
std::string CompactJson(const Json::Value& value);

}  // namespace kt9
