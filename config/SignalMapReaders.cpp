#include "config/SignalMapReaders.h"

#include "config/SettingsText.h"

#include <yaml-cpp/yaml.h>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <iostream>

namespace kt9 {

void ReadYamlSignalMap(const std::string& path, AnalogSignalMap& analog, AlarmSignalIdMap& alarms) {
    const YAML::Node document = YAML::LoadFile(path);
    // Read before "ALARM" so that a scalar document fails before anything is stored.
    const YAML::Node analogSection = document["AI"];
    if (analogSection.IsDefined()) {
        for (const auto& entry : analogSection) {
            const std::string key = entry.first.as<std::string>();
            analog[key] = SplitAtFirstComma(entry.second.as<std::string>());
        }
    }
    const YAML::Node alarmSection = document["ALARM"];
    if (alarmSection.IsDefined()) {
        for (const auto& entry : alarmSection) {
            const std::string key = entry.first.as<std::string>();
            alarms[key] = SplitAtFirstComma(entry.second.as<std::string>()).first;
        }
    }
}

void ReadIniSignalMap(const std::string& path, AnalogSignalMap& analog, AlarmSignalIdMap& alarms) {
    boost::property_tree::ptree tree;
    boost::property_tree::ini_parser::read_ini(path, tree);
    for (const auto& [key, value] : tree.get_child("AI")) {
        analog[key] = SplitAtFirstComma(value.data());
    }
    for (const auto& [key, value] : tree.get_child("ALARM")) {
        const std::string& id = alarms[key] = SplitAtFirstComma(value.data()).first;
        std::cout << "alarmSignalIdMap_ " << key << " : " << id << std::endl;
    }
}

}  // namespace kt9
