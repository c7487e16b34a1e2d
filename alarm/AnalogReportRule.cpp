#include "alarm/AnalogReportRule.h"

#include <cmath>

namespace kt9 {
namespace {

// Both bands are computed in single precision, as the host's settings are.
bool AbsoluteDue(const SMDVDevice::BAOSetting& setting, float value) {
    const float above = setting.lastValue + setting.absDelta;
    const float below = setting.lastValue - setting.absDelta;
    return value > above || value < below;
}

bool RelativeDue(const SMDVDevice::BAOSetting& setting, float value) {
    const float above = (setting.pctDelta + 100.0F) * setting.lastValue / 100.0F;
    const float below = (100.0F - setting.pctDelta) * setting.lastValue / 100.0F;
    return value > above || value < below;
}

// Whole seconds: a float of today's epoch seconds is 128 s coarse, and a
// 32-bit time_t ends in 2038. The elapsed time is exact in a double, so a NaN
// or infinite period compares as it would in floating point.
bool PeriodDue(const SMDVDevice::BAOSetting& setting, std::int64_t now) {
    const std::int64_t elapsed = now - static_cast<std::int64_t>(setting.lastTime);
    const double period = std::round(static_cast<double>(setting.periodMinutes) * 60.0);
    return static_cast<double>(elapsed) > period;
}

}  // namespace

bool AoReportDue(const SMDVDevice::BAOSetting& setting, float value, std::int64_t now) {
    return (setting.absEnabled && AbsoluteDue(setting, value)) ||
           (setting.pctEnabled && RelativeDue(setting, value)) ||
           (setting.periodEnabled && PeriodDue(setting, now));
}

std::string AlternativeId(const std::string& signalId) {
    std::string altId = signalId;
    if (altId.size() >= 9) {
        altId[3] = '6';
        altId[8] = '1';
    }
    return altId;
}

}  // namespace kt9
