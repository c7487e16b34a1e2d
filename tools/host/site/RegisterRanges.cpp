/*
 * Turns the text of a register or a range into 16-bit bounds, refusing whatever is not plain
 * digits with at most one dash between them.
 */
#include "tools/host/site/RegisterRanges.h"

#include <cstdint>
#include <limits>

namespace kt9::host {
namespace {

std::optional<std::uint16_t> Register(const std::string& digits) {
    // Five digits at most keeps the sum far from overflowing.
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    unsigned long value = 0;
    for (const char digit : digits) {
        value = value * 10 + static_cast<unsigned long>(digit - '0');
    }
    // Five digits can still say 99999, more than 16 bits hold.
    if (value > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<RegisterRange> ParseRegisterRange(const std::string& text) {
    const auto dash = text.find('-');
    const auto first = Register(text.substr(0, dash));
    // A lone "768" is also its own last register; "768-" leaves an empty last part, which Register
    // refuses.
    const auto last = dash == std::string::npos ? first : Register(text.substr(dash + 1));
    if (!first || !last || *first > *last) {
        return std::nullopt;
    }
    return RegisterRange{*first, *last};
}

}  // namespace kt9::host
