/*
 * Checks that DiagnosticLine joins its arguments into one line on stdout, ends it with a newline
 * and formats numbers the same under any global locale. The helpers install a digit-grouping
 * locale for one test and restore the old one afterwards.
 */
#include "device/DiagnosticLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <locale>
#include <string>

namespace kt9::testing {
namespace {

// Groups digits by threes with a separator, as many national locales do.
class Grouping : public std::numpunct<char> {
protected:
    char do_thousands_sep() const override { return ','; }
    // The string holds the byte value 3, not the digit character, and its last entry repeats for
    // all higher groups.
    std::string do_grouping() const override { return "\3"; }
};

// Makes `locale` global for the life of the object.
class GlobalLocale {
public:
    // std::locale::global returns the locale it replaces, so this one call both installs the new
    // one and saves the old.
    explicit GlobalLocale(const std::locale& locale) : previous_(std::locale::global(locale)) {}
    ~GlobalLocale() { std::locale::global(previous_); }
    GlobalLocale(const GlobalLocale&) = delete;
    GlobalLocale& operator=(const GlobalLocale&) = delete;

private:
    std::locale previous_;
};

TEST(DiagnosticLine, WritesThePartsAsOneLine) {
    ::testing::internal::CaptureStdout();
    DiagnosticLine("InitSetting ", std::uint32_t{5156}, " b_mode_:", 1);
    DiagnosticLine("alarm:", std::string("k"), ':', "a;b;", " level:", 2, " value:", 1.5F);
    DiagnosticLine("here 1");
    // Stream rules apply to the types: true prints as 1, and std::uint8_t is a character type, so
    // 65 prints as A.
    DiagnosticLine("code ", -801, ' ', std::int64_t{-9007199254740993}, ' ', true, ' ',
                   std::uint8_t{65}, ' ', 0.1, ' ', 1e21);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "InitSetting 5156 b_mode_:1\nalarm:k:a;b; level:2 value:1.5\nhere 1\n"
              "code -801 -9007199254740993 1 A 0.1 1e+21\n");
}

TEST(DiagnosticLine, NumbersIgnoreAGlobalLocaleWithGrouping) {
    // The locale takes ownership of the facet, so the new needs no delete. With this grouping
    // applied, 1234567 would print as 1,234,567.
    const GlobalLocale grouping(std::locale(std::locale::classic(), new Grouping));
    ::testing::internal::CaptureStdout();
    DiagnosticLine("AI ", 1234567U, " rvSize is ", std::size_t{40000});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "AI 1234567 rvSize is 40000\n");
}

}  // namespace
}  // namespace kt9::testing
