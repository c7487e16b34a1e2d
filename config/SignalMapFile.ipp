#pragma once

#include "config/SignalMapReaders.h"
#include "device/UniDataDevice.h"

#include <iostream>

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::LoadSignalMapFile(const std::string& path) {
    const auto endsWith = [&path](const std::string& ending) {
        return path.size() >= ending.size() &&
               path.compare(path.size() - ending.size(), ending.size(), ending) == 0;
    };
    if (endsWith(".yaml")) {
        kt9::ReadYamlSignalMap(path, analogSignalMap_, alarmSignalIdMap_);
    } else if (endsWith(".ini")) {
        kt9::ReadIniSignalMap(path, analogSignalMap_, alarmSignalIdMap_);
    }
    std::cout << "AI " << this->DataId() << std::endl;
    for (const auto& [key, ids] : analogSignalMap_) {
        std::cout << "first:" << key << " second:" << ids.first << " name:" << ids.second
                  << std::endl;
    }
}
