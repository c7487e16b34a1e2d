#pragma once

#include "device/UniDataDevice.h"

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::LoadThresholds(const Json::Value& /*settings*/) {}

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::LoadThresholdIds(const Json::Value& /*settings*/) {}

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::InitThresholdEntry(
    const Json::Value& /*item*/, const std::string& /*name*/, const std::string& /*id*/,
    const char* /*valueKey*/, const char* /*recoverKey*/, const char* /*levelKey*/,
    const char* /*suffix*/, ThresholdMap& /*thresholds*/) {}
