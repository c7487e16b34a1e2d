#pragma once

#include "config/SettingsText.h"
#include "device/UniDataDevice.h"

#include <iostream>

template <typename Data, typename Protocol, int SpDataId>
const std::array<typename UniDataDevice<Data, Protocol, SpDataId>::ThresholdLimit, 4> UniDataDevice<
    Data, Protocol, SpDataId>::kThresholdLimits{{
    {kt9::kThresholdFields[0], &UniDataDevice::upThresholds_},
    {kt9::kThresholdFields[1], &UniDataDevice::up2Thresholds_},
    {kt9::kThresholdFields[2], &UniDataDevice::lowThresholds_},
    {kt9::kThresholdFields[3], &UniDataDevice::low2Thresholds_},
}};

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::LoadThresholds(const Json::Value& settings) {
    for (const ThresholdLimit& limit : kThresholdLimits) {
        (this->*limit.thresholds).clear();
    }
    const Json::Value& items = settings["thresholdSetting"];
    if (!items.isObject()) {
        return;
    }
    for (const Json::Value& item : items) {
        if (!item.isObject()) {
            continue;
        }
        const Json::Value& idField = item["ID"];
        if (idField.isNull() || idField.asString().empty()) {
            continue;
        }
        const Json::Value& nameField = item["SignalName"];
        if (nameField.isNull() || nameField.asString().empty()) {
            continue;
        }
        const std::string id = idField.asString();
        const std::string name = nameField.asString();
        for (const ThresholdLimit& limit : kThresholdLimits) {
            InitThresholdEntry(item, name, id, limit.valueKey, limit.recoverKey, limit.levelKey,
                               limit.suffix, this->*limit.thresholds);
        }
    }
}

// The parameter list is the one the device's interface has always had.
// NOLINTBEGIN(bugprone-easily-swappable-parameters)
template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::InitThresholdEntry(
    const Json::Value& item, const std::string& name, const std::string& id, const char* valueKey,
    const char* recoverKey, const char* levelKey, const char* suffix, ThresholdMap& thresholds) {
    // NOLINTEND(bugprone-easily-swappable-parameters)
    const Json::Value& value = item[valueKey];
    const Json::Value& recover = item[recoverKey];
    const Json::Value& level = item[levelKey];
    // A limit counts only with all three fields; a partial one is left out whole.
    if (value.isNull() || recover.isNull() || level.isNull()) {
        return;
    }
    const std::string valueText = value.asString();
    if (valueText.empty()) {
        return;
    }
    const std::string recoverText = recover.asString();
    if (recoverText.empty()) {
        return;
    }
    const std::string levelText = level.asString();
    if (levelText.empty()) {
        return;
    }
    thresholds[name] =
        ThresholdEntry{id + suffix, kt9::DecimalFloat(valueText), kt9::DecimalFloat(recoverText),
                       false, kt9::DecimalInt(levelText)};
}

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::LoadThresholdIds(const Json::Value& settings) {
    std::cout << "here 1" << std::endl;
    const Json::Value& items = settings["thresholdSetting"];
    if (items.isNull()) {
        return;
    }
    std::cout << "here 2" << std::endl;
    // A text, number or boolean has no members; an array fails at the member access.
    for (auto member = items.begin(); member != items.end(); ++member) {
        const std::string key = member.name();
        std::cout << "here " << key << std::endl;
        const Json::Value& item = items[key];
        if (!item.isObject()) {
            continue;
        }
        if (!item["SignalName"].isNull()) {
            signalNameMap_[key] = item["SignalName"].asString();
        }
        std::string alarmId;
        for (const char* part : {"NMAlarmID", "ID", "SignalNumber"}) {
            if (item[part].isNull()) {
                std::cout << this->DataId() << ' ' << part << " is missing" << std::endl;
            } else {
                alarmId += item[part].asString();
            }
            alarmId += ';';
        }
        std::cout << "alarm:" << key << ':' << alarmId << " level:" << this->levelMap_[key]
                  << " value:" << this->valueMap_[key] << std::endl;
        nmSignalIdMap_[key] = alarmId;
    }
}
