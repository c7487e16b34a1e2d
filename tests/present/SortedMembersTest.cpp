/*
 * Checks the walk that pairs an ascending list of names with the members of a JSON object. For
 * each name the callback gets the address of the member in the object, or a null pointer if there
 * is none, and members that no name asks for are passed over. The callback may add members during
 * the walk, and the order of the names has to match that of the object.
 */
#include "present/SortedMembers.h"
#include "tests/present/SnapshotSupport.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace kt9::testing {
namespace {

Json::Value ObjectWith(const std::vector<std::string>& names) {
    Json::Value object(Json::objectValue);
    for (const auto& name : names) {
        object[name] = name;
    }
    return object;
}

struct WalkCase {
    std::vector<std::string> members;
    std::vector<std::string> names;  // ascending
};

TEST(SortedMembers, EachNameMeetsItsOwnMemberOrNothing) {
    // In the third case b is skipped, c gets null between two hits, and e gets null after the
    // members have run out. The fourth starts ahead of the first member, and the fifth has names
    // that are prefixes of each other.
    const WalkCase cases[] = {
        {{}, {"a", "b"}},
        {{"a", "b", "c"}, {}},
        {{"a", "b", "d"}, {"a", "c", "d", "e"}},
        {{"b", "c"}, {"a", "b", "c"}},
        {{"a", "ab", "abc"}, {"ab", "abc", "abd"}},
        // Multi-byte texts sort after every ASCII one, byte by byte.
        {{"1#回风温度", "IF 液管出口温度", "电压检测", "AlertArray"},
         {"1#回风温度", "AlertArray", "IF 液管出口温度", "z", "电压检测", "电压检测2"}},
    };
    for (const auto& c : cases) {
        Json::Value object = ObjectWith(c.members);
        std::vector<std::string> visited;
        ForSortedMembers(
            object, c.names.begin(), c.names.end(),
            [](const std::string& name) { return std::string_view(name); },
            [&](const std::string& name, Json::Value* member) {
                visited.push_back(name);
                const bool present = object.isMember(name);
                ASSERT_EQ(member != nullptr, present) << name;
                if (present) {
                    EXPECT_EQ(member, &object[name]) << name;
                }
            });
        EXPECT_EQ(visited, c.names);
    }
}

TEST(SortedMembers, MembersAddedOnTheWayDoNotDisturbTheWalk) {
    Json::Value object = ObjectWith({"b", "d", "f"});
    const std::vector<std::string> names{"a", "b", "c", "d", "e", "f", "g"};
    std::vector<std::string> found;
    ForSortedMembers(
        object, names.begin(), names.end(),
        [](const std::string& name) { return std::string_view(name); },
        [&](const std::string& name, Json::Value* member) {
            // a, c and e go in front of the next member and g behind the last one. Inserting into
            // the map under the object leaves iterators and members in place, so b, d and f must
            // still be found.
            if (member == nullptr) {
                object[name] = Json::Value();
            } else {
                found.push_back(name);
            }
        });
    EXPECT_EQ(found, (std::vector<std::string>{"b", "d", "f"}));
    EXPECT_EQ(object.size(), names.size());
}

// The walk rests on the JSON object sorting its members as std::string
// sorts: checked on every member of a real snapshot.
TEST(SortedMembers, FindsEveryMemberOfASnapshotInMapOrder) {
    TestDevice device;
    CompleteRoundByHand(device);
    device.GenJsonData();
    std::map<std::string, int> names;
    for (const auto& name : device.jsonData_.getMemberNames()) {
        names[name] = 0;
    }
    ForSortedMembers(static_cast<const Json::Value&>(device.jsonData_), names.begin(), names.end(),
                     KeyOfEntry{}, [&](auto& entry, const Json::Value* member) {
                         // find() looks the name up on its own and gives the address to compare;
                         // the names come from the object itself, so it is not null here.
                         EXPECT_EQ(member,
                                   device.jsonData_.find(entry.first.data(),
                                                         entry.first.data() + entry.first.size()))
                             << entry.first;
                     });
}

}  // namespace
}  // namespace kt9::testing
