#include "alarm/NumberText.h"

#include <cmath>
#include <cstdio>

namespace kt9 {

std::string NumberText(float value) {
    // The C library may write a NaN with a payload; reports always read "nan".
    if (std::isnan(value)) {
        return std::signbit(value) ? "-nan" : "nan";
    }
    if (std::isinf(value)) {
        return std::signbit(value) ? "-inf" : "inf";
    }
    char text[32];  // "-1.23456789e+38" is the longest form of a float
    const int length = std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace kt9
