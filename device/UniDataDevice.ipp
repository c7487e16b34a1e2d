#pragma once

#include "device/UniDataDevice.h"

template <typename Data, typename Protocol, int SpDataId>
UniDataDevice<Data, Protocol, SpDataId>::UniDataDevice() : data_{} {}

template <typename Data, typename Protocol, int SpDataId>
UniDataDevice<Data, Protocol, SpDataId>::~UniDataDevice() = default;

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::RunCheckThreshold() {}

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::GenJsonData() {}
