#pragma once

#include "device/UniDataDevice.h"

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::RunReportingPass() {
    switch (b_mode_) {
        case 1:
            break;
        case 5:
            break;
        default:
            break;
    }
}
