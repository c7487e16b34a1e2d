/*
 * Turns "[unit:]address=value[,value...]" into a WriteRequest whose words hold the address first
 * and the values behind it. "pump:100=1,2" gives the unit "pump" and the words 100, 1, 2. A part
 * that does not fit makes the whole result empty, so callers never get half a request.
 */
#include "present/RequestCodes.h"
#include "tools/host/HostOptions.h"

#include <cerrno>
#include <cstdlib>

namespace kt9::host {
namespace {

constexpr int kWriteSingle = kWriteSingleRequest;
// A Modbus write of several registers carries at most 123.
constexpr std::size_t kMaxRegisters = 123;

std::optional<std::uint16_t> Word(const std::string& text) {
    // strtoul alone would accept leading blanks and a sign, and would wrap "-1" to a huge number,
    // so only digits get through to it.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (errno != 0 || value > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

bool UnitName(const std::string& text) {
    return !text.empty() && text.find_first_not_of(
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                "0123456789_-") == std::string::npos;
}

}  // namespace

std::optional<WriteRequest> ParseWrite(const std::string& prefixed, int code) {
    const auto colon = prefixed.find(':');
    std::string unit;
    if (colon != std::string::npos) {
        unit = prefixed.substr(0, colon);
        if (!UnitName(unit)) {
            return std::nullopt;
        }
    }
    const std::string text = colon == std::string::npos ? prefixed : prefixed.substr(colon + 1);
    const auto equals = text.find('=');
    if (equals == std::string::npos) {
        return std::nullopt;
    }
    WriteRequest request{code, {}, unit};
    const auto address = Word(text.substr(0, equals));
    if (!address) {
        return std::nullopt;
    }
    request.words.push_back(*address);
    std::size_t start = equals + 1;
    for (;;) {
        // After the last comma `comma` is npos, and substr cuts the oversized count down to the
        // rest of the text. An empty piece, as in "1=2,", is refused by Word.
        const auto comma = text.find(',', start);
        const auto value = Word(text.substr(start, comma - start));
        if (!value) {
            return std::nullopt;
        }
        request.words.push_back(*value);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    // The address is not a value: 124 words are 123 values, the most that pass.
    const std::size_t values = request.words.size() - 1;
    if ((code == kWriteSingle && values != 1) || values > kMaxRegisters) {
        return std::nullopt;
    }
    return request;
}

}  // namespace kt9::host
