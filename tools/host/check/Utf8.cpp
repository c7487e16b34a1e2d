/*
 * Steps through text one UTF-8 sequence at a time to judge it, and rewrites bad bytes as hex
 * escapes.
 */
#include "tools/host/check/Utf8.h"

#include "tools/host/sinks/ValidUtf8.h"

#include <cstddef>
#include <cstdint>

namespace kt9::host {

bool IsValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        // Zero marks a malformed sequence; without the return the loop would never advance.
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string ShownAsUtf8(std::string_view text) {
    return ReplaceInvalidUtf8(text, [](std::string& out, std::uint8_t byte) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\x";
        // Byte 0xC3 becomes \xc3: 12 picks 'c', 3 picks '3'.
        out += kHex[byte >> 4U];
        out += kHex[byte & 0x0FU];
    });
}

}  // namespace kt9::host
