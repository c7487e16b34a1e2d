#pragma once

#include <boost/date_time/posix_time/ptime.hpp>
#include <cstdint>

// Compact time as the host stores it. Callers copy the first 7 bytes.
struct ttime_t {
    std::uint16_t year;
    std::uint8_t month;
    std::uint8_t day;
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t second;
    std::uint8_t reserved;
};
static_assert(sizeof(ttime_t) == 8, "ttime_t is a fixed 8-byte form");

ttime_t get_ttime(boost::posix_time::ptime time);
