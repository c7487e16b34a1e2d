#pragma once

#include <json/value.h>

#include <string>

namespace kt9 {

// The compact JSON text of `value`: byte for byte what Json::FastWriter
// writes (one line, a newline at the end), about seven times faster on the
// snapshot (docs/performance.md). The escaped forms of the snapshot's fixed
// texts are made once for the process, and reals are formatted without
// printf, their texts remembered per thread by value: what is shared is a
// function of the text or the number alone, so no device's data reaches
// another device's text.
std::string CompactJson(const Json::Value& value);

}  // namespace kt9
