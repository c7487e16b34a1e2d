#pragma once

#include <string>

// One analog value handed to the framework's threshold check during a round;
// the batch goes to the host with DoBatchCheckThreshold.
struct rule_value {
    std::string signalId;
    std::string name;
    float value = 0.0F;
    int level = 0;
};
