#include "config/SettingsText.h"

#include <climits>
#include <cstdlib>

namespace kt9 {

int DecimalInt(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Where long is wider than int, saturate as strtol itself does on armhf.
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

float DecimalFloat(const std::string& text) {
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

std::pair<std::string, std::string> SplitAtFirstComma(const std::string& text) {
    const std::string::size_type comma = text.find(',');
    if (comma == std::string::npos) {
        return {text, text};
    }
    return {text.substr(0, comma), text.substr(comma + 1)};
}

}  // namespace kt9
