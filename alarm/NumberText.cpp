#include "alarm/NumberText.h"

#include "record/NumberTexts.h"

#include <charconv>
#include <cmath>

namespace kt9 {

std::string NumberText(float value) {
    // The C library may write a NaN with a payload; reports always read "nan".
    if (std::isnan(value)) {
        return std::signbit(value) ? "-nan" : "nan";
    }
    if (std::isinf(value)) {
        return std::signbit(value) ? "-inf" : "inf";
    }
    // "-1.23456789e+38", the longest form, has 15 characters.
    thread_local NumberTexts<float, 16> texts;
    return std::string(texts.Text(value, [](float number, char* first, char* last) {
        // to_chars with a precision writes what "%.9g" writes.
        return std::to_chars(first, last, static_cast<double>(number), std::chars_format::general,
                             9)
            .ptr;
    }));
}

}  // namespace kt9
