/*
 * Checks how PlanUnits hands scenario files to slaves. An argument is either a file for every
 * slave or N=file for slave N alone. The fixture writes small scenario files whose register values
 * tell them apart; one test reads those values back from the planned units, the other expects an
 * error that names the argument or file at fault.
 */
#include "tools/sim/UnitPlan.h"

#include "tests/config/ScratchDir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kt9::sim {
namespace {

using kt9::testing::ScratchDir;

// Each file sets register 256 to a value of its own at cycle 1, so a unit's
// scenario shows which file it came from.
class UnitPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScratchDir::Write("all.yaml", "steps:\n  - cycle: 1\n    set: {256: 100}\n");
        ScratchDir::Write("two.yaml", "steps:\n  - cycle: 1\n    set: {256: 200}\n");
        // The name itself looks like an N=file argument, to test where the argument is split.
        ScratchDir::Write("2=odd.yaml", "steps:\n  - cycle: 1\n    set: {256: 300}\n");
        // Sets no register. The step starts on the file's second line, which is the ":2:" in the
        // messages expected below.
        ScratchDir::Write("for-3.yaml", "steps:\n  - cycle: 1\n    slave: 3\n    fault: busy\n");
    }

    // Register 256 as each unit's scenario sets it (0: no scenario).
    static std::vector<int> Marks(const std::vector<UnitSpec>& units) {
        std::vector<int> marks;
        for (const auto& unit : units) {
            const auto& steps = unit.scenario.steps;
            // The empty checks come first because indexing an empty vector is undefined. A first
            // step without writes also counts as 0.
            marks.push_back(steps.empty() || steps[0].writes.empty() ? 0
                                                                     : steps[0].writes[0].second);
        }
        return marks;
    }

    ScratchDir dir_;
};

TEST_F(UnitPlanTest, GivesEverySlaveItsScenario) {
    struct Case {
        std::vector<std::string> scenarios;
        std::vector<int> marks;  // of slaves 1, 2, 3
    };
    // A slave's own scenario wins over the general one in either argument order. "./2=odd.yaml" is
    // a file for every slave, since "./2" is no slave number; "2=2=odd.yaml" splits at the first
    // '=' and gives slave 2 the file "2=odd.yaml".
    const Case cases[] = {
        {{}, {0, 0, 0}},
        {{"all.yaml"}, {100, 100, 100}},
        {{"2=two.yaml"}, {0, 200, 0}},
        {{"all.yaml", "2=two.yaml"}, {100, 200, 100}},
        {{"2=two.yaml", "all.yaml"}, {100, 200, 100}},
        {{"1=two.yaml", "3=all.yaml"}, {200, 0, 100}},
        {{"./2=odd.yaml"}, {300, 300, 300}},
        {{"2=2=odd.yaml"}, {0, 300, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.scenarios));
        const std::vector<UnitSpec> units = PlanUnits({1, 2, 3}, c.scenarios);
        ASSERT_EQ(units.size(), 3U);
        for (std::size_t i = 0; i < units.size(); ++i) {
            // Marks carries no slave numbers, so this pins the order its values are compared in.
            EXPECT_EQ(units[i].slave, static_cast<int>(i) + 1);
        }
        EXPECT_EQ(Marks(units), c.marks);
    }
}

TEST_F(UnitPlanTest, AStepNamingASlaveNeedsThatSlaveToPlayIt) {
    // One matching player is enough: slave 1 plays the same file although its only step names
    // slave 3.
    EXPECT_EQ(PlanUnits({1, 3}, {"for-3.yaml"}).size(), 2U);
    EXPECT_EQ(PlanUnits({3}, {"3=for-3.yaml"}).size(), 1U);
    struct Case {
        std::vector<int> slaves;
        std::vector<std::string> scenarios;
        const char* message;
    };
    // The first rows fail because no slave playing the file is the one its step names; the others
    // have an unserved slave, a second scenario for the same target, or a file that can't be
    // opened.
    const Case cases[] = {
        {{1, 2},
         {"for-3.yaml"},
         "for-3.yaml:2: a step for slave 3, but the scenario is played by slaves 1, 2 only"},
        {{1, 3},
         {"1=for-3.yaml"},
         "for-3.yaml:2: a step for slave 3, but the scenario is played by slave 1 only"},
        // Slave 3 plays its own scenario, not the one for every slave.
        {{1, 3}, {"for-3.yaml", "3=all.yaml"}, "for-3.yaml:2: a step for slave 3"},
        {{1, 2}, {"9=all.yaml"}, "--scenario 9=all.yaml: slave 9 is not served (--slave 1-2)"},
        {{1, 2}, {"0=all.yaml"}, "--scenario 0=all.yaml: slave 0 is not served"},
        {{1, 2},
         {"all.yaml", "two.yaml"},
         "--scenario two.yaml: there is a scenario for every slave already (all.yaml)"},
        {{1, 2},
         {"2=all.yaml", "2=two.yaml"},
         "--scenario 2=two.yaml: slave 2 has a scenario already (all.yaml)"},
        {{1, 2}, {"2=missing.yaml"}, "missing.yaml: cannot open the scenario file"},
    };
    for (const auto& c : cases) {
        try {
            PlanUnits(c.slaves, c.scenarios);
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(c.scenarios);
        } catch (const std::runtime_error& error) {
            // Any exception that is not a runtime_error escapes the catch and fails the test.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << ::testing::PrintToString(c.scenarios) << " -> " << error.what();
        }
    }
}

}  // namespace
}  // namespace kt9::sim
