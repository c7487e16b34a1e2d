#pragma once

#include "device/UniDataDevice.h"

template <typename Data, typename Protocol, int SpDataId>
const std::array<typename UniDataDevice<Data, Protocol, SpDataId>::ThresholdLimit, 4>
    UniDataDevice<Data, Protocol, SpDataId>::kThresholdLimits{{
        {"UpValue", "UpReconverValue", "UpAlarmLevel", "001",
         &UniDataDevice::upThresholds_, true},
        {"Up2Value", "Up2ReconverValue", "Up2AlarmLevel", "002",
         &UniDataDevice::up2Thresholds_, true},
        {"LowValue", "LowReconverValue", "LowAlarmLevel", "003",
         &UniDataDevice::lowThresholds_, false},
        {"Low2Value", "Low2ReconverValue", "Low2AlarmLevel", "004",
         &UniDataDevice::low2Thresholds_, false},
    }};

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::LoadThresholds(const Json::Value& /*settings*/) {}

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::LoadThresholdIds(const Json::Value& /*settings*/) {}

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::InitThresholdEntry(
    const Json::Value& /*item*/, const std::string& /*name*/, const std::string& /*id*/,
    const char* /*valueKey*/, const char* /*recoverKey*/, const char* /*levelKey*/,
    const char* /*suffix*/, ThresholdMap& /*thresholds*/) {}
