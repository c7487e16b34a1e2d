#pragma once

#include "alarm/NumberText.h"
#include "alarm/ThresholdRule.h"
#include "device/UniDataDevice.h"
#include "present/SortedMembers.h"

#include <string>
#include <tuple>

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::CheckSignalThresholdMap(ThresholdMap& thresholds,
                                                                      bool upper) {
    CheckSignalThresholdMap(thresholds, upper, kt9::ListMembers(jsonData_));
}

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::CheckSignalThresholdMap(
    ThresholdMap& thresholds, bool upper, const kt9::MemberList& members) {
    // The snapshot is only read here; a name the list lacks is still looked up.
    kt9::ForListedMembers(
        members, thresholds.begin(), thresholds.end(), kt9::KeyOfEntry{},
        [this, upper](auto& thresholdEntry, const Json::Value* found) {
            auto& [name, entry] = thresholdEntry;
            const Json::Value* member =
                found != nullptr ? found : jsonData_.find(name.data(), name.data() + name.size());
            if (member == nullptr || !member->isNumeric()) {
                return;
            }
            const float value = member->asFloat();
            auto& [signalId, threshold, recoverValue, raised, level] = entry;
            raised = kt9::NextRaised(raised, upper, value, threshold, recoverValue);
            const std::string alarmText =
                raised ? kt9::ThresholdAlarmText(upper, value, threshold) : std::string();
            this->CheckThresholdBool(level, name, signalId, kt9::NumberText(value), alarmText,
                                     raised, 1);
        });
}
