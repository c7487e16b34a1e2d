/*
 * Converts between the written form of a slave list and a sorted vector of addresses.
 * ParseSlaveList cuts the text at commas and each item at its first dash, lets Address check the
 * numbers, and marks addresses as seen to catch repeats. SlaveListText goes the other way, joining
 * runs of neighbours into ranges.
 */
#include "tools/sim/SlaveList.h"

#include <algorithm>
#include <stdexcept>

namespace kt9::sim {
namespace {

constexpr int kLowest = 1;
constexpr int kHighest = 247;  // 0 is the broadcast, 248..255 are reserved

// One address of `item`: digits only, at most three of them.
int Address(const std::string& digits, const std::string& item) {
    // Three digits at most keep std::stoi from overflowing. Leading zeros pass, so "007" is 7.
    if (digits.empty() || digits.size() > 3 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw std::invalid_argument("\"" + item +
                                    "\" is not a slave address or a range of them (N or N-M)");
    }
    const int address = std::stoi(digits);
    if (address < kLowest || address > kHighest) {
        throw std::invalid_argument("slave address " + digits + " is outside 1..247");
    }
    return address;
}

}  // namespace

std::vector<int> ParseSlaveList(const std::string& text) {
    if (text.empty()) {
        throw std::invalid_argument("no slave address given");
    }
    // One entry more than the highest address, so that an address is its own index.
    std::vector<bool> listed(kHighest + 1, false);
    std::vector<int> slaves;
    std::string::size_type begin = 0;
    for (;;) {
        // Without a further comma the item runs to the end of the text. After a trailing comma, as
        // in "1,", one more round finds an empty item and throws.
        const auto end = std::min(text.find(',', begin), text.size());
        const std::string item = text.substr(begin, end - begin);
        if (item.empty()) {
            throw std::invalid_argument("an empty item in \"" + text + "\"");
        }
        const auto dash = item.find('-');
        const int first = Address(item.substr(0, dash), item);
        // Only the first dash splits the item: "1-2-3" leaves "2-3" as the upper end, which
        // Address rejects, just as it rejects the empty start of "-5".
        const int last = dash == std::string::npos ? first : Address(item.substr(dash + 1), item);
        if (last < first) {
            throw std::invalid_argument("the range " + item + " runs backwards");
        }
        for (int slave = first; slave <= last; ++slave) {
            if (listed[static_cast<std::size_t>(slave)]) {
                throw std::invalid_argument("slave " + std::to_string(slave) + " is listed twice");
            }
            listed[static_cast<std::size_t>(slave)] = true;
            slaves.push_back(slave);
        }
        if (end == text.size()) {
            break;
        }
        begin = end + 1;
    }
    std::sort(slaves.begin(), slaves.end());
    return slaves;
}

// Expects ascending addresses, as only a successor extends a run: 1, 2, 3, 4, 7 gives "1-4,7". An
// empty list gives an empty text.
std::string SlaveListText(const std::vector<int>& slaves) {
    std::string text;
    for (std::size_t i = 0; i < slaves.size();) {
        std::size_t last = i;
        while (last + 1 < slaves.size() && slaves[last + 1] == slaves[last] + 1) {
            ++last;
        }
        text += (text.empty() ? "" : ",") + std::to_string(slaves[i]);
        if (last > i) {
            text += "-" + std::to_string(slaves[last]);
        }
        i = last + 1;
    }
    return text;
}

}  // namespace kt9::sim
