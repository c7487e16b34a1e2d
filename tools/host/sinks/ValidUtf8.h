#pragma once

#include <string>
#include <string_view>

namespace kt9::host {

// `text` with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD. Names and ids come from files that may be in another
// encoding; what the host writes stays UTF-8.
std::string ValidUtf8(std::string_view text);

}  // namespace kt9::host
