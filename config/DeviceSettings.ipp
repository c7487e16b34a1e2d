#pragma once

#include "device/UniDataDevice.h"

template <typename Data, typename Protocol, int SpDataId>
bool UniDataDevice<Data, Protocol, SpDataId>::InitSetting(const Json::Value& settings) {
    data_.dataId = this->DataId();
    return Protocol::InitSetting(settings);
}
