/*
 * Checks the text form of a slave list in both directions: ParseSlaveList turns comma-separated
 * addresses and ranges into numbers, and SlaveListText writes them back in a short form. Accepted
 * texts go through one table and rejected texts through another, where both the exception type and
 * its wording count.
 */
#include "tools/sim/SlaveList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kt9::sim {
namespace {

TEST(SlaveListTest, ReadsAddressesListsAndRanges) {
    struct Case {
        const char* text;
        // Expected in ascending order whatever the order in the text: "9,5,12-13" gives 5, 9, 12,
        // 13.
        std::vector<int> slaves;
        // Neighbours fold into a range, even just two of them, and leading zeros go: "007" comes
        // back as "7".
        const char* shortForm;
    };
    const Case cases[] = {
        {"1", {1}, "1"},
        {"247", {247}, "247"},
        {"1,2,3", {1, 2, 3}, "1-3"},
        {"1-16", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, "1-16"},
        {"1-4,7", {1, 2, 3, 4, 7}, "1-4,7"},
        {"7,1-3", {1, 2, 3, 7}, "1-3,7"},
        {"9,5,12-13", {5, 9, 12, 13}, "5,9,12-13"},
        {"3-3", {3}, "3"},
        {"007", {7}, "7"},
        {"246-247", {246, 247}, "246-247"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<int> slaves = ParseSlaveList(c.text);
        EXPECT_EQ(slaves, c.slaves);
        EXPECT_EQ(SlaveListText(slaves), c.shortForm);
        // The short form must itself be readable and mean the same list.
        EXPECT_EQ(ParseSlaveList(SlaveListText(slaves)), slaves);
    }
}

TEST(SlaveListTest, SaysWhatIsWrongWithABadList) {
    struct Case {
        const char* text;
        // Only a part of the message, looked up with find, so a row may leave out the rest of the
        // sentence.
        const char* message;
    };
    // A number can fail in two ways: "300" is read and found out of range, while "1000" is refused
    // as not being an address at all.
    const Case cases[] = {
        {"", "no slave address given"},
        {"0", "slave address 0 is outside 1..247"},
        {"248", "slave address 248 is outside 1..247"},
        {"1-300", "slave address 300 is outside 1..247"},
        {"1000", "\"1000\" is not a slave address or a range of them (N or N-M)"},
        {"x", "\"x\" is not a slave address or a range of them (N or N-M)"},
        {"-3", "\"-3\" is not a slave address"},
        {"3-", "\"3-\" is not a slave address"},
        {"1-2-3", "\"1-2-3\" is not a slave address"},
        {" 1", "\" 1\" is not a slave address"},
        {"+1", "\"+1\" is not a slave address"},
        {"1,,2", "an empty item in \"1,,2\""},
        {"1,", "an empty item in \"1,\""},
        {",1", "an empty item in \",1\""},
        {"5-2", "the range 5-2 runs backwards"},
        {"1,1", "slave 1 is listed twice"},
        {"1-4,3", "slave 3 is listed twice"},
        {"1-4,2-6", "slave 2 is listed twice"},
    };
    for (const auto& c : cases) {
        try {
            ParseSlaveList(c.text);
            ADD_FAILURE() << "accepted \"" << c.text << "\"";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << "\"" << c.text << "\" -> " << error.what();
        }
    }
}

}  // namespace
}  // namespace kt9::sim
