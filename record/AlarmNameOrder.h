#pragma once

#include "record/AlarmTable.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <string_view>

namespace kt9 {

constexpr bool AlarmNamesUnique() {
    for (std::size_t a = 0; a < kAlarms.size(); ++a) {
        for (std::size_t b = a + 1; b < kAlarms.size(); ++b) {
            if (std::string_view(kAlarms[a].name) == std::string_view(kAlarms[b].name)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(AlarmNamesUnique(), "walks in name order meet every alarm once");

// Indexes into kAlarms in the order of the alarm names as std::string and
// JSON objects sort them (bytewise), so that a walk of a map keyed by name
// meets the alarms in its own order. Built once.
inline const std::array<std::size_t, kAlarms.size()>& AlarmsInNameOrder() {
    static const auto order = [] {
        std::array<std::size_t, kAlarms.size()> sorted{};
        std::iota(sorted.begin(), sorted.end(), std::size_t{0});
        std::sort(sorted.begin(), sorted.end(), [](std::size_t a, std::size_t b) {
            return std::string_view(kAlarms[a].name) < std::string_view(kAlarms[b].name);
        });
        return sorted;
    }();
    return order;
}

}  // namespace kt9
