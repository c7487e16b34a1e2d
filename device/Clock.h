#pragma once

#include <boost/date_time/posix_time/ptime.hpp>
#include <ctime>

// The device's one view of the clock, so that tests can move time instead of
// sleeping. Both readings come from the same source.
namespace kt9::clock {

using TimeSource = std::time_t (*)();

// Seconds since the epoch, as time() gives them.
std::time_t Now();

// Local wall-clock time in whole seconds, as second_clock::local_time() gives it.
// Throws std::runtime_error when the calendar time has no local form.
boost::posix_time::ptime LocalNow();

// Replaces the source of Now(); nullptr restores time().
void SetSourceForTesting(TimeSource source);

}  // namespace kt9::clock
