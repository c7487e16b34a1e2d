#pragma once

#include "tests/support/TestDevice.h"

#include <json/writer.h>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <ctime>
#include <string>
#include <vector>

namespace kt9::testing {

// 2024-12-31 23:59:00 UTC (tests run with TZ=UTC).
constexpr std::time_t kLastMinuteOf2024 = 1735689540;

// Marks a new round without running one, so that the next GenJsonData()
// rebuilds from whatever the record holds.
inline void CompleteRoundByHand(TestDevice& device) {
    const boost::posix_time::ptime first(boost::gregorian::date(2024, 1, 1));
    device.lastUpdate_ = device.lastUpdate_.is_special()
                             ? first
                             : device.lastUpdate_ + boost::posix_time::seconds(1);
    device.dataReady_ = true;
}

// The snapshot as request 801 hands it out.
inline std::string SnapshotText(TestDevice& device) {
    std::vector<char> out(1 << 16);
    int outSize = -1;
    if (device.DeviceIoControl(801, nullptr, 0, out.data(), static_cast<int>(out.size()),
                               outSize) != 0) {
        return {};
    }
    return std::string(out.data(), static_cast<std::size_t>(outSize));
}

}  // namespace kt9::testing
