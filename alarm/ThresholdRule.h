#pragma once

#include <string>

namespace kt9 {

// The raised state of one configured limit after `value` was seen. Both edges
// are inclusive; between threshold and recover value the state holds. A NaN
// compares false with everything, so it neither raises nor clears.
bool NextRaised(bool raised, bool upper, float value, float threshold, float recoverValue);

// "当前值" value "高于阈值:" threshold for an upper limit, "低于阈值:" for a
// lower one. Always the threshold, also while the alarm waits to clear.
std::string ThresholdAlarmText(bool upper, float value, float threshold);

}  // namespace kt9
