/*
 * Decides from the last raised state whether a limit is raised now, and words its alarm; nothing
 * is kept here, so the caller passes the state back in with each value.
 */
#include "alarm/ThresholdRule.h"

#include "alarm/NumberText.h"

namespace kt9 {

bool NextRaised(bool raised, bool upper, float value, float threshold, float recoverValue) {
    if (upper) {
        // The negated test keeps a raised alarm raised on a NaN, where `value > recoverValue`
        // would clear it.
        return raised ? !(value <= recoverValue) : value >= threshold;
    }
    return raised ? !(value >= recoverValue) : value <= threshold;
}

std::string ThresholdAlarmText(bool upper, float value, float threshold) {
    std::string text;
    // Room for both numbers at their longest: one allocation.
    text.reserve(64);
    text += "当前值";
    text += NumberText(value);
    text += upper ? "高于阈值:" : "低于阈值:";
    text += NumberText(threshold);
    return text;
}

}  // namespace kt9
