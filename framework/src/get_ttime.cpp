/*
 * Splits a Boost time into the separate fields of a ttime_t, dropping fractions of a second.
 */
#include "smd/get_ttime.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

ttime_t get_ttime(boost::posix_time::ptime time) {
    ttime_t out{};
    // Not-a-date-time and the infinities have no calendar fields; they give all zeros, which no
    // real date does, as months start at 1.
    if (time.is_special()) {
        return out;
    }
    const auto date = time.date();
    const auto clock = time.time_of_day();
    out.year = static_cast<std::uint16_t>(date.year());
    out.month = static_cast<std::uint8_t>(date.month());
    out.day = static_cast<std::uint8_t>(date.day());
    out.hour = static_cast<std::uint8_t>(clock.hours());
    out.minute = static_cast<std::uint8_t>(clock.minutes());
    out.second = static_cast<std::uint8_t>(clock.seconds());
    return out;
}
