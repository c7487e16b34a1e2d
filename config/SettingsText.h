#pragma once

#include <string>
#include <utility>

namespace kt9 {

// Settings texts are converted leniently, as sites' existing settings expect:
// leading blanks and a sign are taken, conversion stops at the first character
// that does not fit, and a text without a leading number gives 0.

// strtol in base 10, saturated to int as on the 32-bit target.
int DecimalInt(const std::string& text);

// strtod, rounded to single precision.
float DecimalFloat(const std::string& text);

// A signal map entry split at its first comma, nothing trimmed. Without a
// comma both parts are the whole text.
std::pair<std::string, std::string> SplitAtFirstComma(const std::string& text);

}  // namespace kt9
