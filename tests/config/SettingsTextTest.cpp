/*
 * Tables of input and expected result pin down the comma split and the lenient integer and float
 * conversions of settings text. The loops use EXPECT, so one bad row does not hide the rows after
 * it, and they print the input in quotes to keep blanks and empty text visible.
 */
#include "config/SettingsText.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(SplitAtFirstComma, SplitsOnlyAtTheFirstCommaAndTrimsNothing) {
    struct Case {
        const char* text;
        const char* first;
        const char* second;
    };
    // Text without a comma fills both halves, so "A" gives A and A, while "A," gives A and an
    // empty second half.
    const Case cases[] = {
        {"A,B", "A", "B"}, {"A,B,C", "A", "B,C"}, {"A,", "A", ""},           {",B", "", "B"},
        {"A", "A", "A"},   {"", "", ""},          {" A , B ", " A ", " B "},
    };
    for (const Case& c : cases) {
        const auto [first, second] = kt9::SplitAtFirstComma(c.text);
        EXPECT_EQ(first, c.first) << '"' << c.text << '"';
        EXPECT_EQ(second, c.second) << '"' << c.text << '"';
    }
}

TEST(DecimalInt, ConvertsLikeStrtolInBaseTen) {
    struct Case {
        const char* text;
        int value;
    };
    // Conversion stops at the first character that does not fit: "0x1A" gives 0 and "010" is ten,
    // not eight. Values beyond int clamp to its limits instead of wrapping.
    const Case cases[] = {
        {"5", 5},
        {"  -7", -7},
        {"+3", 3},
        {"3x", 3},
        {"x3", 0},
        {"", 0},
        {"abc", 0},
        {"2.9", 2},
        {"010", 10},
        {"0x1A", 0},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kt9::DecimalInt(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(DecimalFloat, ConvertsLikeStrtodRoundedToFloat) {
    struct Case {
        const char* text;
        float value;
    };
    // The comparison is exact, so "23.1" must round to the same float as the literal 23.1F.
    const Case cases[] = {
        {"30.5abc", 30.5F}, {"abc", 0.0F}, {" -2.5", -2.5F}, {"1e2", 100.0F},
        {"23.1", 23.1F},    {"", 0.0F},    {"30.0", 30.0F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kt9::DecimalFloat(c.text), c.value) << '"' << c.text << '"';
    }
}

}  // namespace
