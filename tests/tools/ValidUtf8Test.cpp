#include "tools/host/sinks/ValidUtf8.h"

#include <gtest/gtest.h>

namespace kt9::host {
namespace {

TEST(ValidUtf8Test, KeepsUtf8AndReplacesEverythingElse) {
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::string text;
        std::string valid;
    } cases[] = {
        {"Ascii", "abc", "abc"},
        {"Chinese", "回风温度", "回风温度"},
        {"FourBytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"StrayContinuation", "a\x80z", "a" + replacement + "z"},
        {"Latin1", "caf\xE9!", "caf" + replacement + "!"},
        {"CutShort", "x\xE5\x9B", "x" + replacement + replacement},
        {"Overlong", "\xC0\xAF", replacement + replacement},
        {"Surrogate", "\xED\xA0\x80", replacement + replacement + replacement},
        {"AboveUnicode", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ValidUtf8(c.text), c.valid);
    }
}

}  // namespace
}  // namespace kt9::host
