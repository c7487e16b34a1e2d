/*
 * Checks how the text of a register write, "register=value,value" with an optional "unit:" in
 * front, becomes the words of a request. One test walks a table of texts, each with a function
 * code and the words expected; the other probes the largest number of values a multiple write
 * takes.
 */
#include "tools/host/HostOptions.h"

#include <gtest/gtest.h>

namespace kt9::host {
namespace {

struct WriteCase {
    const char* text;
    int code;
    std::vector<std::uint16_t> words;  // empty: rejected
    const char* unit = "";
};

TEST(ParseWriteTest, TakesRegisterAndValues) {
    // The code decides what a list means: 206 refuses "768=1,2" where 210 takes "770=520,60". The
    // register and its values both end at 65535.
    const WriteCase cases[] = {
        {"768=250", 206, {768, 250}},
        {"0=65535", 206, {0, 65535}},
        {"770=520,60", 210, {770, 520, 60}},
        {"770=5", 210, {770, 5}},
        {"768=1,2", 206, {}},
        {"768", 206, {}},
        {"=5", 206, {}},
        {"768=", 206, {}},
        {"768=65536", 206, {}},
        {"65536=1", 206, {}},
        {"768=-1", 206, {}},
        {"768=0x10", 206, {}},
        {"768= 5", 206, {}},
        {"770=1,,2", 210, {}},
        {"770=1,", 210, {}},
        {"crac-2:768=230", 206, {768, 230}, "crac-2"},
        {"u_1:770=1,2", 210, {770, 1, 2}, "u_1"},
        {":768=230", 206, {}},
        {"crac 2:768=230", 206, {}},
        {"a:b:768=230", 206, {}},
    };
    for (const auto& c : cases) {
        const auto request = ParseWrite(c.text, c.code);
        // An accepted request holds at least a register and one value, so an empty list is free to
        // stand for a refusal.
        if (c.words.empty()) {
            EXPECT_FALSE(request) << c.text;
        } else {
            ASSERT_TRUE(request) << c.text;
            EXPECT_EQ(request->code, c.code);
            EXPECT_EQ(request->words, c.words) << c.text;
            EXPECT_EQ(request->unit, c.unit) << c.text;
        }
    }
}

TEST(ParseWriteTest, AMultipleWriteCarriesAtMost123Registers) {
    std::string values = "256=1";
    // The text starts with one value and the loop adds 122, which makes 123; one more ",1" makes
    // 124, and that is refused.
    for (int i = 1; i < 123; ++i) {
        values += ",1";
    }
    EXPECT_TRUE(ParseWrite(values, 210));
    EXPECT_FALSE(ParseWrite(values + ",1", 210));
}

}  // namespace
}  // namespace kt9::host
