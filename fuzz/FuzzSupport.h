#pragma once

#include "tests/support/RtuFrames.h"
#include "tests/support/TestDevice.h"

#include <string>

namespace kt9::fuzzing {

// The device's diagnostic lines would cost a write per call; nobody reads them here.
void SilenceStdout();

// Makes a fresh temporary directory holding a copy of the example signal map
// files under ini/, and makes it the working directory. Returns its path.
std::string EnterScratchWorkDir();

// The unit's registers, each holding its own address, for poll cycles that
// only read them. Made once: filling 64 Ki registers costs more than a cycle.
testing::RegisterImage& AddressPatternImage();

// A few snapshot signals mapped for the analog pass (mode 1) and given
// thresholds (mode 5), so every reporting path has something to do.
void MapSomeSignals(testing::TestDevice& device);

}  // namespace kt9::fuzzing
