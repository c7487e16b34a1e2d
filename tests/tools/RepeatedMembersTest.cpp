/*
 * Checks that writing a JSON value through RepeatedMembers, which carries over what it wrote
 * before, gives the same bytes as the plain writer. For each case a snapshot is written, repeated,
 * changed, repeated and changed back through one object, and each output is compared with one
 * written afresh. The changes are picked to look like no change to a careless comparison.
 */
#include "tools/host/sinks/RepeatedMembers.h"

#include "tools/host/sinks/JsonText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace kt9::host {
namespace {

// A snapshot's kinds of members: readings, states, alarm texts, the stamp,
// the object of alarms, and a few the host has to write differently.
Json::Value Snapshot() {
    Json::Value snapshot(Json::objectValue);
    snapshot["1#回风温度"] = 23.5;
    snapshot["1#回风湿度"] = 0.0;
    snapshot["开关机状态"] = "开机";
    snapshot["回风高温告警"] = "正常";
    snapshot["time"] = "2024-3-5 7:4:9";
    snapshot["count"] = 3;
    // The largest unsigned 64-bit number: it does not fit a signed one, and a double cannot hold
    // it exactly.
    snapshot["big"] = Json::UInt64{18446744073709551615ULL};
    snapshot["none"] = Json::Value();
    snapshot["quoted"] = "a\"b";
    // The byte 0xFF never occurs in valid UTF-8, so this key cannot be written as it stands.
    snapshot["bad\xff key"] = true;
    snapshot["AlertArray"]["回风高温告警"] = false;
    snapshot["AlertArray"]["回风低温告警"] = true;
    return snapshot;
}

std::string Written(const Json::Value& value) {
    TextBuffer out;
    json_text::AppendValue(out, value);
    return std::string(out.View());
}

struct ChangeCase {
    const char* name;
    std::function<void(Json::Value&)> change;
};

TEST(RepeatedMembersTest, WritesWhatTheWriterWritesWhateverChanged) {
    // Many cases keep a value's look or size but not its kind or bytes: 3 becomes 3.0, true or
    // "3", and one state replaces another of the same length. The escaped form as a text holds the
    // very bytes that a"b has once written, so comparing the new value with the old output would
    // wrongly find them equal. The last case is no object at all.
    const ChangeCase cases[] = {
        {"nothing", [](Json::Value&) {}},
        {"a reading", [](Json::Value& s) { s["1#回风温度"] = 23.6; }},
        {"negative zero", [](Json::Value& s) { s["1#回风湿度"] = -0.0; }},
        {"not a number", [](Json::Value& s) { s["1#回风湿度"] = std::nan(""); }},
        {"a state of the same size", [](Json::Value& s) { s["开关机状态"] = "关机"; }},
        {"a longer text", [](Json::Value& s) { s["回风高温告警"] = "告警告警"; }},
        {"the escaped form as a text", [](Json::Value& s) { s["quoted"] = "a\\\"b"; }},
        {"an escaped text again", [](Json::Value& s) { s["quoted"] = "a\"b"; }},
        // As long as the bad key, and the bytes the bad key was written as.
        {"a key's written form as a key",
         [](Json::Value& s) {
             // Both keys are eight bytes long. The bad byte is written as the three bytes EF BF
             // BD, which makes the written key ten bytes, and the new key equals the first eight
             // of them. A comparison with the written text over the old key's length would take
             // the two for the same.
             s.removeMember("bad\xff key");
             s["bad\xEF\xBF\xBD k"] = true;
         }},
        {"a whole number as a real", [](Json::Value& s) { s["count"] = 3.0; }},
        {"a number as a bool", [](Json::Value& s) { s["count"] = true; }},
        {"a number as a text", [](Json::Value& s) { s["count"] = "3"; }},
        {"null as false", [](Json::Value& s) { s["none"] = false; }},
        {"an alarm", [](Json::Value& s) { s["AlertArray"]["回风高温告警"] = true; }},
        {"an alarm more", [](Json::Value& s) { s["AlertArray"]["1#回风温感故障"] = false; }},
        {"the alarms as a text", [](Json::Value& s) { s["AlertArray"] = "{}"; }},
        {"the alarms under another key",
         [](Json::Value& s) {
             // The new key differs in its last letter only, so neither its length nor its place
             // among the sorted keys gives the change away. The copy has to come before the
             // removal, as the value is gone afterwards.
             s["AlertArraz"] = s["AlertArray"];
             s.removeMember("AlertArray");
         }},
        {"a member more", [](Json::Value& s) { s["2#回风温度"] = 21.5; }},
        {"a member less", [](Json::Value& s) { s.removeMember("1#回风温度"); }},
        {"no members", [](Json::Value& s) { s = Json::Value(Json::objectValue); }},
        {"no object", [](Json::Value& s) { s = Json::Value(Json::arrayValue); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Made anew for each case, so nothing kept from one case can help or hide the next.
        RepeatedMembers repeated;
        const Json::Value base = Snapshot();
        // A deep copy, so the change leaves the base as it was for the last step, the return to
        // it.
        Json::Value changed = base;
        test.change(changed);
        // The first, the same again, the change, the change again, and back.
        const Json::Value& after = changed;
        for (const Json::Value* value : {&base, &base, &after, &after, &base}) {
            TextBuffer out;
            out.Append("{\"data\":");  // written after other text, as in an event
            repeated.Append(out, *value);
            ASSERT_EQ(out.View(), "{\"data\":" + Written(*value));
        }
    }
}

}  // namespace
}  // namespace kt9::host
