#pragma once

#include "tools/host/site/Site.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace kt9::host {

// What the MQTT output is asked to do (--mqtt and its companions).
struct MqttSettings {
    std::string url;  // empty: no MQTT output
    std::string cafile;
    std::string credentialsFile;
    std::string prefix;  // empty: kt9/<site>, or kt9/local without a site file
    std::size_t queueLimit = 10000;
    bool allowWrites = false;
    // The registers each unit may be written over MQTT; none for a unit
    // that is not named.
    std::map<std::string, std::vector<RegisterRange>> writable;
    std::vector<std::string> units;  // of the run
};

}  // namespace kt9::host
