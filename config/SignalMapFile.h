#pragma once

#include "config/SignalMapReaders.h"

#include <string>

namespace kt9 {

// Reads a signal map file with the reader its ending names: ".yaml" first,
// then ".ini"; a path with neither ending reads nothing. Throws what the
// reader throws.
void ReadSignalMapFile(const std::string& path, AnalogSignalMap& analog, AlarmSignalIdMap& alarms);

}  // namespace kt9
