/*
 * Checks and normalizes the time texts by which the history is filtered and pruned, so that
 * comparing them as strings compares the times.
 */
#include "tools/host/history/HistoryTime.h"

#include "tools/common/LocalTimeText.h"

#include <cstdio>

namespace kt9::host {

std::optional<std::string> HistoryTimeText(const std::string& text) {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int end = 0;
    // %n stores the characters read and does not count towards the 6. "2026-1-5 7:04:09" sets end
    // to 16, its full length; one more character after it makes the sizes differ and the text is
    // refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                    &second, &end) != 6 ||
        static_cast<std::size_t>(end) != text.size()) {
        return std::nullopt;
    }
    // A leap second (60) is a time the clock can show.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60) {
        return std::nullopt;
    }
    char normal[32];
    std::snprintf(normal, sizeof normal, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                  minute, second);
    return std::string(normal);
}

std::string LocalTimeTextBefore(std::time_t seconds) {
    return tools::LocalTimeText(std::time(nullptr) - seconds);
}

}  // namespace kt9::host
