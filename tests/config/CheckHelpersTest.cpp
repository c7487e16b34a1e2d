/*
 * Tests two helpers of the configuration check: UTF-8 validation with an escaped display form, and
 * a scan of JSON text for keys repeated within one object. The scan works on the text itself,
 * since a parsed value no longer holds the repeats.
 */
#include "tools/host/check/DuplicateKeys.h"
#include "tools/host/check/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kt9::host::DuplicateKey;
using kt9::host::JsonDuplicateKeys;

TEST(Utf8, TellsWellFormedTextFromBadBytes) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"1#回风温度", true},
        {"\xF0\x9F\x98\x80", true},   // U+1F600, four bytes
        {"\xFF", false},              // never a lead byte
        {"\x80", false},              // continuation without a lead
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong, three bytes
        {"\xED\xA0\x80", false},      // surrogate U+D800
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xE5\x9B", false},          // 回 cut short
        {"ok\xE5\x9B\x9E\xFFok", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(kt9::host::IsValidUtf8(text), valid) << kt9::host::ShownAsUtf8(text);
    }
    // A bad byte becomes \xNN, so the cut-short character at the end gives two escapes, while the
    // intact 回 stays readable.
    EXPECT_EQ(kt9::host::ShownAsUtf8("a\xFF回\xE5\x9B"), "a\\xff回\\xe5\\x9b");
}

std::vector<std::string> Paths(const std::vector<DuplicateKey>& found) {
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (const auto& key : found) {
        paths.push_back(key.path + "@" + std::to_string(key.line) + "/" +
                        std::to_string(key.firstLine));
    }
    return paths;
}

TEST(JsonDuplicateKeys, FindsRepeatsAtEveryLevelAsJsoncppDecodesKeys) {
    const std::string text =
        "// comment with \"a\": 1\n"
        "{\"a\": {\"x\": [1, {\"y\": 1, \"y\": 2}], \"x\": null},\n"
        " /* \"a\": */ \"b\": \"}\\\"{\", \"\\u00e9\": 1, \"\xC3\xA9\": 2,\n"
        " \"\\ud83d\\ude00\": 1, \"\xF0\x9F\x98\x80\": 2, \"a\": true,}\n";
    // Inner repeats come first because the scan meets them first. Escaped and raw spellings of é
    // and 😀 are the same key, and the "a" in comments is not counted.
    const std::vector<std::string> expected{"a.x[1].y@2/2", "a.x@2/2", "é@3/3", "😀@4/4", "a@4/2"};
    EXPECT_EQ(Paths(JsonDuplicateKeys(text)), expected);
    // The same name in different objects is no repeat.
    EXPECT_TRUE(JsonDuplicateKeys(R"({"a": {"b": 1}, "b": {"a": 1}})").empty());
}

// The scanner meets only what jsoncpp accepted, but must stop cleanly on
// anything: every cut of a text, and nesting beyond jsoncpp's limit.
TEST(JsonDuplicateKeys, StopsCleanlyOnBrokenText) {
    const std::string text =
        "{\"a\": [1, {\"b\": \"\\u12\"}], /* x */ \"a\": \"\\\\\", \"c\": -1e5, \"a\": 0}";
    // The result is unused: the test is that no cut crashes or hangs.
    for (std::size_t size = 0; size <= text.size(); ++size) {
        JsonDuplicateKeys(text.substr(0, size));
    }
    EXPECT_TRUE(JsonDuplicateKeys(std::string(100000, '[')).empty());
    EXPECT_TRUE(JsonDuplicateKeys("{\"a\" 1, \"a\": 2}").empty());
    EXPECT_TRUE(JsonDuplicateKeys("[}]").empty());
}

}  // namespace
