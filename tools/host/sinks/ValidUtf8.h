#pragma once

#include <string>
#include <string_view>

namespace kt9::host {

inline constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed sequence at `at`, 0 when there is none
// (no overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// `text` with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD. Names and ids come from files that may be in another
// encoding; what the host writes stays UTF-8.
std::string ValidUtf8(std::string_view text);

}  // namespace kt9::host
