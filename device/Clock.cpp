/*
 * Serves epoch and local time from one replaceable function pointer, which is atomic so that it
 * can be swapped while other threads read the clock.
 */
#include "device/Clock.h"

#include <boost/date_time/posix_time/conversion.hpp>

#include <atomic>
#include <stdexcept>

namespace kt9::clock {
namespace {

std::time_t SystemTime() {
    return std::time(nullptr);
}

std::atomic<TimeSource> source{&SystemTime};

}  // namespace

std::time_t Now() {
    return source.load()();
}

boost::posix_time::ptime LocalNow() {
    const std::time_t now = Now();
    // localtime_r fills this local buffer, so concurrent callers do not share localtime's static
    // result.
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        throw std::runtime_error("could not convert calendar time to local time");
    }
    return boost::posix_time::ptime_from_tm(local);
}

void SetSourceForTesting(TimeSource replacement) {
    source.store(replacement != nullptr ? replacement : &SystemTime);
}

}  // namespace kt9::clock
