#pragma once

#include <string>
#include <string_view>

namespace kt9::host {

// True when `text` is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// `text` with every byte that is not part of a well-formed sequence written
// as \xNN, so that a report about bad text is itself valid UTF-8.
std::string ShownAsUtf8(std::string_view text);

}  // namespace kt9::host
