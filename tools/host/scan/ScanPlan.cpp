/*
 * Parses the comma-separated lists of a scan into baud rates and parities. Both parsers split the
 * text with Items, look each item up among the known values and add it with AddOnce, so the result
 * keeps the order typed. The first bad item throws with a message that quotes it.
 */
#include "tools/host/scan/ScanPlan.h"

#include "tools/host/line/SerialPort.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

namespace kt9::host {
namespace {

struct ParityName {
    const char* name;
    EnumParity parity;
};

// The names are in lower case because ParseParityList lowers each item before it compares.
constexpr std::array<ParityName, 6> kParityNames{{
    {"n", PARITY_NONE},
    {"none", PARITY_NONE},
    {"e", PARITY_EVEN},
    {"even", PARITY_EVEN},
    {"o", PARITY_ODD},
    {"odd", PARITY_ODD},
}};

// The comma-separated items of `text`; an empty item is an error.
std::vector<std::string> Items(const std::string& text) {
    std::vector<std::string> items;
    std::string::size_type start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        // For the last item `comma` is npos, and substr stops at the end of the text. "N,E" gives
        // "N" from 0 and "E" from 2; "N," leaves an empty item after the comma and throws, as
        // empty text does.
        items.push_back(text.substr(start, comma - start));
        if (items.back().empty()) {
            throw std::invalid_argument("\"" + text + "\": an empty item");
        }
        if (comma == std::string::npos) {
            return items;
        }
        start = comma + 1;
    }
}

template <typename T>
void AddOnce(std::vector<T>& list, const T& value, const std::string& item) {
    // Compares values, not spelling, so "N,none" is a duplicate. The message shows the item as
    // typed.
    if (std::find(list.begin(), list.end(), value) != list.end()) {
        throw std::invalid_argument(item + " is listed twice");
    }
    list.push_back(value);
}

}  // namespace

std::vector<int> ParseBaudList(const std::string& text) {
    const std::vector<int> supported = SupportedBauds();
    std::vector<int> bauds;
    for (const auto& item : Items(text)) {
        // At most seven digits, so that stoi cannot overflow an int. Other text becomes 0 and is
        // left to the lookup below.
        const bool digits = item.size() <= 7 && std::all_of(item.begin(), item.end(), [](char c) {
                                return std::isdigit(static_cast<unsigned char>(c)) != 0;
                            });
        const int baud = digits ? std::stoi(item) : 0;
        if (std::find(supported.begin(), supported.end(), baud) == supported.end()) {
            throw std::invalid_argument("\"" + item + "\" is no baud rate the port supports");
        }
        AddOnce(bauds, baud, item);
    }
    return bauds;
}

std::vector<EnumParity> ParseParityList(const std::string& text) {
    std::vector<EnumParity> parities;
    for (const auto& item : Items(text)) {
        std::string lower = item;
        for (auto& c : lower) {
            // tolower is undefined for negative values, which a plain char may hold; hence the
            // cast.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const auto* found =
            std::find_if(kParityNames.begin(), kParityNames.end(),
                         [&lower](const ParityName& entry) { return lower == entry.name; });
        if (found == kParityNames.end()) {
            throw std::invalid_argument("\"" + item + "\" is no parity (N, E or O)");
        }
        AddOnce(parities, found->parity, item);
    }
    return parities;
}

}  // namespace kt9::host
