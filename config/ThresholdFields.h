#pragma once

#include <array>

namespace kt9 {

// The four limits of a threshold item as the settings name their fields, in
// load and evaluation order, with the suffix of the limit's signal id.
struct ThresholdFields {
    const char* valueKey;
    const char* recoverKey;
    const char* levelKey;
    const char* suffix;
    bool upper;  // evaluated as an upper limit, else as a lower one
};

// "Reconver" is how the host's settings spell it.
inline constexpr std::array<ThresholdFields, 4> kThresholdFields{{
    {"UpValue", "UpReconverValue", "UpAlarmLevel", "001", true},
    {"Up2Value", "Up2ReconverValue", "Up2AlarmLevel", "002", true},
    {"LowValue", "LowReconverValue", "LowAlarmLevel", "003", false},
    {"Low2Value", "Low2ReconverValue", "Low2AlarmLevel", "004", false},
}};

}  // namespace kt9
