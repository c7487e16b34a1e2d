/*
 * Tests how scenario YAML becomes a Scenario and which errors are raised when it cannot. Most
 * tests pass an inline string and an origin name to ParseScenario and then look at the resulting
 * steps or at the error text. CheckStepSlaves works on a scenario that is already parsed and
 * compares its steps with the slaves that are to play it. LoadScenario goes through real files,
 * first those in the examples folder and then a path that does not exist.
 */
#include "tools/sim/Scenario.h"

#include "tests/support/ExampleFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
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
    // The writes are compared in order: 1280 comes before 256 because the YAML lists it first, so
    // sorting them by register would fail here.
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> writes{{1280, 1}, {256, 315}};
    EXPECT_EQ(scenario.steps[0].writes, writes);
    EXPECT_FALSE(scenario.steps[0].fault);
    EXPECT_EQ(scenario.steps[1].fault, Fault::WrongSlave);
    EXPECT_EQ(scenario.steps[1].faultCycles, 0);
    EXPECT_EQ(scenario.steps[1].faultRegister, 1355);
}

TEST(ScenarioTest, AStepMayNameTheSlaveItHappensTo) {
    const Scenario scenario = ParseScenario(R"(
steps:
  - cycle: 1
    fault: silence
  - cycle: 3
    slave: 2
    fault: busy
    set: {256: 300}
)",
                                            "s.yaml");
    ASSERT_EQ(scenario.steps.size(), 2U);
    EXPECT_FALSE(scenario.steps[0].slave) << "every slave that plays it";
    EXPECT_EQ(scenario.steps[1].slave, 2);
    EXPECT_EQ(scenario.steps[1].line, 5);
    EXPECT_EQ(scenario.origin, "s.yaml");
    EXPECT_NO_THROW(CheckStepSlaves(scenario, {1, 2}));
    // Slave 1 is not needed here: the first step names no slave, so it makes no demand on the
    // list.
    EXPECT_NO_THROW(CheckStepSlaves(scenario, {2}));
    try {
        CheckStepSlaves(scenario, {1, 3});
        // ADD_FAILURE records the failure without throwing, so the handler below runs only for an
        // error from CheckStepSlaves.
        ADD_FAILURE() << "a step for slave 2 on slaves 1 and 3";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(
            error.what(),
            "s.yaml:5: a step for slave 2, but the scenario is played by slaves 1, 3 only");
    }
}

TEST(ScenarioTest, EveryFaultNameRoundTrips) {
    // The list is kept by hand. A fault added to the enum is covered only once it is added here
    // too.
    for (const Fault fault :
         {Fault::Silence, Fault::Garbled, Fault::Exception, Fault::Busy, Fault::WrongSlave,
          Fault::Truncated, Fault::Slow, Fault::Late, Fault::Trickle, Fault::Echo}) {
        EXPECT_EQ(FaultByName(FaultName(fault)), fault) << FaultName(fault);
    }
    // Names are matched with their case, and an unknown one gives an empty result instead of an
    // exception.
    EXPECT_FALSE(FaultByName("Silence"));
}

TEST(ScenarioTest, TimedFaultsTakeTheirDelay) {
    const Scenario scenario = ParseScenario(R"(
steps:
  - cycle: 1
    fault: late
    delay_ms: 1500
  - cycle: 2
    fault: trickle
  - cycle: 3
    fault: echo
    register: 768
)",
                                            "s.yaml");
    ASSERT_EQ(scenario.steps.size(), 3U);
    EXPECT_EQ(scenario.steps[0].fault, Fault::Late);
    EXPECT_EQ(scenario.steps[0].delayMs, 1500);
    EXPECT_EQ(scenario.steps[1].fault, Fault::Trickle);
    EXPECT_EQ(scenario.steps[1].delayMs, 100) << "the default";
    EXPECT_EQ(scenario.steps[2].fault, Fault::Echo);
    EXPECT_EQ(scenario.steps[2].faultRegister, 768);
}

TEST(ScenarioTest, EveryExampleScenarioLoads) {
    // Counts the files so that an empty folder, over which the loop would do nothing, cannot pass.
    int loaded = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(kt9::testing::ExamplesDir() / "scenarios")) {
        SCOPED_TRACE(entry.path().string());
        EXPECT_FALSE(LoadScenario(entry.path().string()).steps.empty());
        ++loaded;
    }
    EXPECT_GE(loaded, 4);
}

TEST(ScenarioTest, AnEmptyFileIsAnEmptyScenario) {
    // Empty text is valid and has no steps, whereas a document whose top level is a list is
    // rejected below.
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
        {"steps:\n  - cycle: 1\n    fault: slow\n    delay_ms: -1",
         "bad.yaml:4: \"delay_ms\" must be"},
        {"steps:\n  - cycle: 1\n    fault: slow\n    delay_ms: 1s", "\"delay_ms\" must be"},
        {"steps:\n  - cycle: 1\n    delay: 100", "unknown key \"delay\""},
        {"steps:\n  - cycle: 1\n    slave: 0",
         "bad.yaml:3: \"slave\" must be a whole number from 1 to 247"},
        {"steps:\n  - cycle: 1\n    slave: 248", "\"slave\" must be"},
        {"steps:\n  - cycle: 1\n    slave: [1, 2]", "\"slave\" must be"},
        {"steps: [", "bad.yaml"},
    };
    for (const auto& bad : cases) {
        try {
            ParseScenario(bad.yaml, "bad.yaml");
            ADD_FAILURE() << "accepted: " << bad.yaml;
        } catch (const std::runtime_error& error) {
            // A substring search leaves the rest of the message free to change.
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
