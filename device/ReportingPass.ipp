#pragma once

#include "alarm/AnalogReportRule.h"
#include "device/UniDataDevice.h"
#include "present/SortedMembers.h"

#include <mutex>
#include <string>

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::RunReportingPass() {
    switch (b_mode_) {
        case 1: {
            // GenJsonData() takes mutex_ itself; it is not recursive.
            this->GenJsonData();
            std::lock_guard<std::mutex> lock(mutex_);
            const auto check = [this](const auto& entry, const Json::Value* found) {
                const auto& [key, ids] = entry;
                // operator[] on purpose: a mapped key the snapshot lacks shows as null.
                const Json::Value& member = found != nullptr ? *found : jsonData_[key];
                if (!member.isNumeric() && !member.isBool()) {
                    return;
                }
                const float value = member.asFloat();
                const std::string altId = kt9::AlternativeId(ids.first);
                this->CheckThreshold(altId, ids.second, value, 1);
                CheckAOReport(altId, ids.first, value);
            };
            if (jsonData_.isObject()) {
                kt9::ForSortedMembers(jsonData_, analogSignalMap_.begin(), analogSignalMap_.end(),
                                      kt9::KeyOfEntry{}, check);
            } else {
                for (const auto& entry : analogSignalMap_) {
                    check(entry, nullptr);
                }
            }
            break;
        }
        case 5: {
            this->GenJsonData();
            std::lock_guard<std::mutex> lock(mutex_);
            const kt9::MemberList members = kt9::ListMembers(jsonData_);
            for (const auto& limit : kThresholdLimits) {
                CheckSignalThresholdMap(this->*limit.thresholds, limit.upper, members);
            }
            break;
        }
        default: break;
    }
}
