#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kt9::host {

inline constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed sequence at `at`, 0 when there is none
// (no overlong forms, no surrogates, nothing above U+10FFFF). Inline, and
// the lead byte decides all at once: the JSON writer calls it for every
// character of the names it writes.
inline std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    // Most Chinese characters first: three bytes after a lead byte that
    // puts no bound of its own on the second.
    if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && text.size() - at >= 3) {
        return (byte(at + 1) & 0xC0) == 0x80 && (byte(at + 2) & 0xC0) == 0x80 ? 3 : 0;
    }
    if (lead < 0xC2 || lead > 0xF4) {
        return 0;
    }
    const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (text.size() - at < length) {
        return 0;
    }
    // The second byte's range shuts out overlong forms, surrogates and
    // what lies above U+10FFFF; the others are plain continuation bytes.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    switch (lead) {
        case 0xE0: low = 0xA0; break;
        case 0xED: high = 0x9F; break;
        case 0xF0: low = 0x90; break;
        case 0xF4: high = 0x8F; break;
        default: break;
    }
    const std::uint8_t second = byte(at + 1);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// `text` with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD. Names and ids come from files that may be in another
// encoding; what the host writes stays UTF-8.
std::string ValidUtf8(std::string_view text);

// `text` with each byte that starts no well-formed sequence replaced by
// what `replace(out, byte)` appends.
template <typename Replace>
std::string ReplaceInvalidUtf8(std::string_view text, Replace replace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            replace(out, static_cast<std::uint8_t>(text[at]));
            ++at;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

}  // namespace kt9::host
