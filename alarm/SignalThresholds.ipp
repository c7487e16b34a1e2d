#pragma once

#include "alarm/NumberText.h"
#include "alarm/ThresholdRule.h"
#include "device/UniDataDevice.h"

#include <string>
#include <tuple>

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::CheckSignalThresholdMap(ThresholdMap& thresholds,
                                                                      bool upper) {
    for (auto& [name, entry] : thresholds) {
        const Json::Value* member = jsonData_.find(name.data(), name.data() + name.size());
        if (member == nullptr || !member->isNumeric()) {
            continue;
        }
        const float value = member->asFloat();
        auto& [signalId, threshold, recoverValue, raised, level] = entry;
        raised = kt9::NextRaised(raised, upper, value, threshold, recoverValue);
        const std::string alarmText =
            raised ? kt9::ThresholdAlarmText(upper, value, threshold) : std::string();
        this->CheckThresholdBool(level, name, signalId, kt9::NumberText(value), alarmText, raised,
                                 1);
    }
}
