#pragma once

#include "device/UniDataDevice.h"

template <typename Data, typename Protocol, int SpDataId>
bool UniDataDevice<Data, Protocol, SpDataId>::CheckAOReport(const std::string& /*altId*/,
                                                            const std::string& /*signalId*/,
                                                            float /*value*/) {
    return false;
}
