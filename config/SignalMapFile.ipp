#pragma once

#include "device/UniDataDevice.h"

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::LoadSignalMapFile(const std::string& /*path*/) {}
