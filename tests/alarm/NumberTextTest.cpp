/*
 * Checks that NumberText writes a float as the C library's %.9g writes the same value widened to
 * double, and that its remembered texts never get mixed up between values.
 */
#include "alarm/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

struct TextCase {
    float value;
    const char* text;
};

// Nine digits show the float actually stored, so 25.3F reads 25.2999992 while 31.5F, which is
// exact in binary, stays short. The signs of zero and of NaN are kept.
TEST(NumberText, WritesNineSignificantDigitsOfTheWidenedFloat) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const TextCase cases[] = {
        {31.5F, "31.5"},
        {30.0F, "30"},
        {25.3F, "25.2999992"},
        {23.1F, "23.1000004"},
        {0.0F, "0"},
        {-0.0F, "-0"},
        {-12.5F, "-12.5"},
        {6553.5F, "6553.5"},
        {123456789.0F, "123456792"},
        {1.0e9F, "1e+09"},
        {0.0001F, "9.99999975e-05"},
        {0.001F, "0.00100000005"},
        {std::numeric_limits<float>::max(), "3.40282347e+38"},
        {std::numeric_limits<float>::denorm_min(), "1.40129846e-45"},
        {nan, "nan"},
        {std::copysign(nan, -1.0F), "-nan"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kt9::NumberText(c.value), c.text) << "for " << c.text;
    }
}

// Texts are remembered per thread: many more values than are remembered,
// written twice, must each read as the C library writes them.
TEST(NumberText, RememberedTextsStayTheirValues) {
    // Tenths mixed with values scaled by powers of two from -30 to 29 give 6000 entries of widely
    // different size.
    std::vector<float> values;
    for (int i = 0; i < 3000; ++i) {
        values.push_back(static_cast<float>(i) / 10.0F);
        values.push_back(std::ldexp(static_cast<float>(i * 7919 % 100003), i % 60 - 30));
    }
    // The second pass meets texts that may have been remembered or replaced during the first; both
    // must read the same.
    for (int pass = 0; pass < 2; ++pass) {
        for (const float value : values) {
            char expected[32];
            std::snprintf(expected, sizeof expected, "%.9g", static_cast<double>(value));
            ASSERT_EQ(kt9::NumberText(value), expected) << "pass " << pass;
        }
    }
}

}  // namespace
