/*
 * Hands a path to the YAML or INI reader by its exact, case-sensitive ending.
 */
#include "config/SignalMapFile.h"

namespace kt9 {
namespace {

bool EndsWith(const std::string& text, const std::string& ending) {
    // The size test comes first because the subtraction would wrap around for a path shorter than
    // the ending.
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

void ReadSignalMapFile(const std::string& path, AnalogSignalMap& analog, AlarmSignalIdMap& alarms) {
    if (EndsWith(path, ".yaml")) {
        ReadYamlSignalMap(path, analog, alarms);
    } else if (EndsWith(path, ".ini")) {
        ReadIniSignalMap(path, analog, alarms);
    }
}

}  // namespace kt9
