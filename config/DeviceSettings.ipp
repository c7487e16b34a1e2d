#pragma once

#include "config/SettingsText.h"
#include "config/SignalMapCandidates.h"
#include "device/UniDataDevice.h"

#include <iostream>

template <typename Data, typename Protocol, int SpDataId>
bool UniDataDevice<Data, Protocol, SpDataId>::InitSetting(const Json::Value& settings) {
    data_.dataId = this->DataId();

    const Json::Value& appSetting = settings["appSetting"];
    if (appSetting.isObject() && !appSetting["b_mode"].isNull()) {
        // Sites write the mode as a number or as text; both go through strtol.
        b_mode_ = kt9::DecimalInt(appSetting["b_mode"].asString());
        const std::uint32_t dataId = data_.dataId;
        std::cout << "InitSetting " << dataId << " b_mode_:" << b_mode_ << std::endl;
    }

    switch (b_mode_) {
        case 1: {
            const std::string path = kt9::FindSignalMapFile(this->DataId(), this->DeviceType());
            if (path.empty()) {
                std::cout << "data_id:" << this->DataId() << " model:" << this->DeviceType()
                          << " b ini not found" << std::endl;
            }
            std::cout << "parse ini/yaml filename:" << path << std::endl;
            if (!path.empty()) {
                LoadSignalMapFile(path);
            }
            break;
        }
        case 3: LoadThresholdIds(settings); break;
        case 5: LoadThresholds(settings); break;
        default: break;
    }
    return Protocol::InitSetting(settings);
}
