#pragma once

#include "device/UniDataDevice.h"

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::CheckSignalThresholdMap(ThresholdMap& /*thresholds*/,
                                                                      bool /*upper*/) {}
