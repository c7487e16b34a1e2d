#include "tests/config/ParseJson.h"
#include "tools/host/ConfigCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using kt9::host::ConfigProblem;
using kt9::testing::ParseJson;

std::vector<std::string> Texts(const std::vector<ConfigProblem>& problems) {
    std::vector<std::string> texts;
    for (const auto& problem : problems) {
        texts.push_back(kt9::host::ProblemText(problem));
    }
    return texts;
}

TEST(FrameworkSettingProblems, NameTheFileTheKeyAndTheReason) {
    const Json::Value settings = ParseJson(R"({"appSetting": {"b_mode": 5},
        "frameworkSetting": {"line": {"slave": 300, "parity": "even", "prot": "/dev/ttyS0"}}})");
    const std::vector<std::string> expected{
        "site.json: frameworkSetting.line.prot: unknown setting, ignored",
        "site.json: frameworkSetting.line.slave: expected an integer from 1 to 247, keeping 1",
    };
    EXPECT_EQ(Texts(kt9::host::FrameworkSettingProblems(settings, "site.json")), expected);
    EXPECT_TRUE(kt9::host::FrameworkSettingProblems(
                    ParseJson(R"({"frameworkSetting": {"line": {"parity": "odd"}}})"), "a.json")
                    .empty());
}

TEST(CheckConfig, ReportsFrameworkSettingProblemsInEveryMode) {
    for (const char* mode : {"0", "1", "3", "5"}) {
        const Json::Value settings = ParseJson(
            std::string(R"({"appSetting": {"b_mode": )") + mode +
            R"(}, "thresholdSetting": {}, "frameworkSetting": {"line": {"retries": -1}}})");
        const auto report = kt9::host::CheckConfig(settings, "site.json", ".", 12, "kt9_rs");
        const std::string expected =
            "site.json: frameworkSetting.line.retries: expected an integer from 0 to 10, keeping 0";
        EXPECT_EQ(std::count(report.problems.begin(), report.problems.end(), expected), 1)
            << "mode " << mode;
    }
}

}  // namespace
