#pragma once

#include "tools/host/line/LineStats.h"

#include <cstdint>
#include <utility>

namespace kt9::host {

// The statistics' names as the outputs write them, in the order they show them.
inline constexpr std::pair<const char*, std::uint64_t LineStats::Counts::*> kStatsFields[] = {
    {"requests", &LineStats::Counts::requests},
    {"answers", &LineStats::Counts::answers},
    {"timeouts", &LineStats::Counts::timeouts},
    {"crc_errors", &LineStats::Counts::crcErrors},
    {"exceptions", &LineStats::Counts::exceptions},
    {"wrong_slave", &LineStats::Counts::wrongSlave},
    {"wrong_function", &LineStats::Counts::wrongFunction},
    {"bad_length", &LineStats::Counts::badLength},
    {"echo_faults", &LineStats::Counts::echoFaults},
    {"io_errors", &LineStats::Counts::ioErrors},
    {"retries", &LineStats::Counts::retries},
    {"link_downs", &LineStats::Counts::linkDowns},
    {"skipped_cycles", &LineStats::Counts::skippedCycles},
};

// A unit's own statistics have these too.
inline constexpr std::pair<const char*, std::uint64_t CycleCounts::*> kCycleFields[] = {
    {"cycles", &CycleCounts::cycles},
    {"failed_cycles", &CycleCounts::failedCycles},
    {"times_down", &CycleCounts::timesDown},
    {"sweeps_missed", &CycleCounts::sweepsMissed},
};

}  // namespace kt9::host
