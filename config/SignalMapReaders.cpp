/*
 * Fills the two signal maps from a YAML or INI document once its size has been checked. An "AI"
 * value is kept as both parts around its first comma, an "ALARM" value only as the part before it.
 * Entries are assigned by key, so a key that is already in the map gets the new value.
 */
#include "config/SignalMapReaders.h"

#include "config/SettingsText.h"
#include "device/DiagnosticLine.h"

#include <yaml-cpp/yaml.h>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <filesystem>
#include <string>
#include <system_error>

namespace kt9 {
namespace {

// A file whose size cannot be taken (missing, no access) is left to the
// reader, which reports it in its own words.
void RefuseOversized(const std::string& path) {
    std::error_code error;
    // The error_code overload does not throw; size means something only when error is clear, hence
    // the order of the test below.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > kMaxSignalMapBytes) {
        throw SignalMapTooLarge("signal map file " + path + " is " + std::to_string(size) +
                                " bytes, more than the " + std::to_string(kMaxSignalMapBytes) +
                                " allowed");
    }
}

}  // namespace

void ReadYamlSignalMap(const std::string& path, AnalogSignalMap& analog, AlarmSignalIdMap& alarms) {
    RefuseOversized(path);
    const YAML::Node document = YAML::LoadFile(path);
    // Read before "ALARM" so that a scalar document fails before anything is stored.
    const YAML::Node analogSection = document["AI"];
    if (analogSection.IsDefined()) {
        for (const auto& entry : analogSection) {
            const std::string key = entry.first.as<std::string>();
            // "1001,Supply" is stored as ("1001", "Supply"), and "1001" alone as ("1001", "1001").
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
    RefuseOversized(path);
    boost::property_tree::ptree tree;
    boost::property_tree::ini_parser::read_ini(path, tree);
    for (const auto& [key, value] : tree.get_child("AI")) {
        analog[key] = SplitAtFirstComma(value.data());
    }
    // get_child throws when the section is absent; by then the "AI" entries are already in analog.
    for (const auto& [key, value] : tree.get_child("ALARM")) {
        const std::string& id = alarms[key] = SplitAtFirstComma(value.data()).first;
        DiagnosticLine("alarmSignalIdMap_ ", key, " : ", id);
    }
}

}  // namespace kt9
