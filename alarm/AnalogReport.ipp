#pragma once

#include "alarm/AnalogReportRule.h"
#include "device/Clock.h"
#include "device/UniDataDevice.h"

#include <cstdint>

template <typename Data, typename Protocol, int SpDataId>
bool UniDataDevice<Data, Protocol, SpDataId>::CheckAOReport(const std::string& altId,
                                                            const std::string& signalId,
                                                            float value) {
    auto& settings = this->aoSettings_;
    if (settings.empty()) {
        return false;
    }
    auto own = settings.find(signalId);
    if (own == settings.end()) {
        const auto alternative = settings.find(altId);
        if (alternative == settings.end()) {
            return false;
        }
        // Copied once: later changes of the alternative entry no longer apply.
        own = settings.emplace(signalId, alternative->second).first;
    }
    SMDVDevice::BAOSetting& setting = own->second;
    if (!kt9::AoReportDue(setting, value, static_cast<std::int64_t>(kt9::clock::Now()))) {
        return false;
    }
    setting.lastValue = value;
    setting.lastTime = static_cast<std::uint32_t>(kt9::clock::Now());
    this->Protocol::CheckAOReport(signalId, value);
    return true;
}
