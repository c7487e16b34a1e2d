#include "tools/sim/Scenario.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kt9::sim {
namespace {

TEST(ScenarioTest, ReadsStepsWithWritesAndFaults) {
    const Scenario scenario = ParseScenario(R"(
steps:
  - cycle: 2
    set: {1280: 1, 256: 315}
  - cycle: 4
    fault: wrong_slave
    cycles: 0
    register: 1355
)",
                                            "s.yaml");
    ASSERT_EQ(scenario.steps.size(), 2U);
    EXPECT_EQ(scenario.steps[0].cycle, 2);
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> writes{{1280, 1}, {256, 315}};
    EXPECT_EQ(scenario.steps[0].writes, writes);
    EXPECT_FALSE(scenario.steps[0].fault);
    EXPECT_EQ(scenario.steps[1].fault, Fault::WrongSlave);
    EXPECT_EQ(scenario.steps[1].faultCycles, 0);
    EXPECT_EQ(scenario.steps[1].faultRegister, 1355);
}

TEST(ScenarioTest, EveryFaultNameRoundTrips) {
    for (const Fault fault : {Fault::Silence, Fault::Garbled, Fault::Exception, Fault::Busy,
                              Fault::WrongSlave, Fault::Truncated}) {
        EXPECT_EQ(FaultByName(FaultName(fault)), fault) << FaultName(fault);
    }
    EXPECT_FALSE(FaultByName("Silence"));
}

TEST(ScenarioTest, AnEmptyFileIsAnEmptyScenario) {
    EXPECT_TRUE(ParseScenario("", "empty.yaml").steps.empty());
}

struct BadScenario {
    const char* yaml;
    const char* error;  // part of the message, with the line where it matters
};

TEST(ScenarioTest, RejectsWhatTheUnitCannotPlay) {
    const BadScenario cases[] = {
        {"- cycle: 1", "a mapping with a \"steps\" list"},
        {"steps:\n  - set: {256: 1}", "needs \"cycle\""},
        {"steps:\n  - cycle: 0", "bad.yaml:2: \"cycle\" must be"},
        {"steps:\n  - cycle: x", "\"cycle\" must be"},
        {"steps:\n  - cycle: 1\n    set: {255: 1}", "bad.yaml:3: a register must be"},
        {"steps:\n  - cycle: 1\n    set: {1463: 1}", "a register must be"},
        {"steps:\n  - cycle: 1\n    set: {256: 65536}", "a register value must be"},
        {"steps:\n  - cycle: 1\n    set: {256: -1}", "a register value must be"},
        {"steps:\n  - cycle: 1\n    set: [256]", "\"set\" maps registers"},
        {"steps:\n  - cycle: 1\n    fault: noise", "bad.yaml:3: \"fault\" is one of silence"},
        {"steps:\n  - cycle: 1\n    cycles: -1", "\"cycles\" must be"},
        {"steps:\n  - cycle: 1\n    when: 3", "unknown key \"when\""},
        {"steps: [", "bad.yaml"},
    };
    for (const auto& bad : cases) {
        try {
            ParseScenario(bad.yaml, "bad.yaml");
            ADD_FAILURE() << "accepted: " << bad.yaml;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(bad.error), std::string::npos)
                << bad.yaml << " -> " << error.what();
        }
    }
}

TEST(ScenarioTest, AMissingFileIsNamed) {
    EXPECT_THROW(LoadScenario("/nonexistent/scenario.yaml"), std::runtime_error);
}

}  // namespace
}  // namespace kt9::sim
