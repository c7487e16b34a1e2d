/*
 * Writes the members of an event's JSON object to a writer, with one Members overload for each
 * type of event body. The fields common to all events come from small helpers, called wherever
 * their key falls in the order of that overload. Cycle, line and unit are left out when the event
 * has none, while other optional fields are written as null. A new member therefore needs its
 * sorted place among the calls, helpers included, and not just a line at the end.
 */
#pragma once

#include "tools/host/events/Event.h"

#include <optional>
#include <string>
#include <string_view>

namespace kt9::host::event_members {

// The members of each event's JSON object, listed in the order of their
// names: the order of a Json::Value's, which the output has always had. The
// text writer relies on it instead of sorting each event's members, which
// cost ~1,800 instructions an event, more than writing one now does. `Out`
// is a writer of members: Null, Bool, Int, UInt, Real, Text (from outside:
// made valid UTF-8), Ascii (fixed by this program) and Value.

template <typename Out>
void Cycle(Out& out, const Event& event) {
    // Left out rather than null when the event belongs to no cycle; cycle 0 is still written.
    if (event.cycle) {
        out.Int("cycle", *event.cycle);
    }
}

template <typename Out>
void LineName(Out& out, const Event& event) {
    // An empty name stands for an event of no line, and the member is left out. UnitName does the
    // same.
    if (!event.line.empty()) {
        out.Text("line", event.line);
    }
}

template <typename Out>
void UnitName(Out& out, const Event& event) {
    if (!event.unit.empty()) {
        out.Text("unit", event.unit);
    }
}

template <typename Out>
void TextOrNull(Out& out, std::string_view key, const std::optional<std::string>& text) {
    // The key is there either way. Just a missing text gives null; an empty one is written as an
    // empty string.
    if (text) {
        out.Text(key, *text);
    } else {
        out.Null(key);
    }
}

// The common fields are spread out here: "cycle" falls between "baud" and "data_bits", "line"
// after "event", and "unit" before "version".
template <typename Out>
void Members(Out& out, const Event& event, const StartEvent& e) {
    out.Int("baud", e.baud);
    Cycle(out, event);
    out.Int("data_bits", e.dataBits);
    out.Bool("echo", e.echo);
    out.Ascii("event", "start");
    LineName(out, event);
    TextOrNull(out, "map", e.map);
    out.Int("mode", e.mode);
    // The parity is a single char with no terminator, so the view is given its length. It points
    // into the event and holds as long as the event does.
    out.Text("parity", std::string_view(&e.parity, 1));
    out.Text("port", e.port);
    out.Int("retries", e.retries);
    out.Text("rs485", e.rs485);
    out.Bool("simulated", e.simulated);
    out.Int("slave", e.slave);
    out.Int("stop_bits", e.stopBits);
    out.Int("timeout_ms", e.timeoutMs);
    UnitName(out, event);
    out.Text("version", e.version);
}

template <typename Out>
void Members(Out& out, const Event& event, const RoundEvent& e) {
    Cycle(out, event);
    out.Ascii("event", "round");
    LineName(out, event);
    out.Text("time", e.time);
    UnitName(out, event);
}

template <typename Out>
void Members(Out& out, const Event& event, const SendSpEvent& e) {
    Cycle(out, event);
    out.Int("data_id", e.dataId);
    out.Ascii("event", "send_sp");
    LineName(out, event);
    // "size" sorts between "line" and "unit", so it stands between the two helpers.
    out.UInt("size", e.size);
    UnitName(out, event);
}

template <typename Out>
void Members(Out& out, const Event& event, const CheckBoolEvent& e) {
    // "active" sorts before "cycle", so here the helper does not come first.
    out.Bool("active", e.active);
    Cycle(out, event);
    out.Ascii("event", "check_bool");
    // A key that is the start of another goes first: "id" before "id2", and "name" before "name2"
    // below.
    out.Text("id", e.id);
    out.Text("id2", e.id2);
    out.Int("level", e.level);
    LineName(out, event);
    out.Text("name", e.name);
    out.Text("name2", e.name2);
    out.UInt("seq", e.seq);
    UnitName(out, event);
}

template <typename Out>
void Members(Out& out, const Event& event, const CheckThresholdEvent& e) {
    Cycle(out, event);
    out.Ascii("event", "check_threshold");
    out.Text("id", e.id);
    out.Int("level", e.level);
    LineName(out, event);
    out.Text("name", e.name);
    UnitName(out, event);
    // "value" comes after "unit", so the reading is the last member here and in AoReportEvent.
    out.Real("value", e.value);
}

template <typename Out>
void Members(Out& out, const Event& event, const AoReportEvent& e) {
    Cycle(out, event);
    out.Ascii("event", "ao_report");
    out.Text("id", e.id);
    LineName(out, event);
    UnitName(out, event);
    out.Real("value", e.value);
}

template <typename Out>
void Members(Out& out, const Event& event, const ErrorEvent& e) {
    // Writes one number of the request, picked by a pointer to member, or null when the error came
    // without a request. "count", "function" and "register" are thus present in every error event.
    const auto request = [&out, &e](std::string_view key, int RequestInfo::*member) {
        if (e.request) {
            out.Int(key, (*e.request).*member);
        } else {
            out.Null(key);
        }
    };
    // "count" goes ahead of "cycle", as "o" sorts before "y".
    request("count", &RequestInfo::count);
    Cycle(out, event);
    out.Ascii("event", "error");
    // Left out for other faults, unlike "fault" itself, which turns null. An empty `fault`
    // compares unequal here, so an error without a fault has no code either.
    if (e.fault == LineFault::Exception) {
        out.Int("exception_code", e.exceptionCode);
    }
    if (e.fault) {
        out.Ascii("fault", FaultName(*e.fault));
    } else {
        out.Null("fault");
    }
    request("function", &RequestInfo::function);
    LineName(out, event);
    // The key differs from the field: "register" is the request's `first`.
    request("register", &RequestInfo::first);
    UnitName(out, event);
    out.Text("what", e.what);
}

template <typename Out>
void Members(Out& out, const Event& event, const SnapshotEvent& e) {
    // The age is null when there is none, so a reader can tell that from an age of 0.
    if (e.ageS) {
        out.Real("age_s", *e.ageS);
    } else {
        out.Null("age_s");
    }
    Cycle(out, event);
    // Dereferenced without a test: whoever emits a snapshot has to set its data.
    out.Value("data", *e.data);
    out.Ascii("event", "snapshot");
    out.Bool("fresh", e.fresh);
    LineName(out, event);
    TextOrNull(out, "round_time", e.roundTime);
    UnitName(out, event);
}

template <typename Out>
void Members(Out& out, const Event& event, const WriteEvent& e) {
    out.Int("code", e.code);
    Cycle(out, event);
    out.Ascii("event", "write");
    LineName(out, event);
    out.Int("result", e.result);
    UnitName(out, event);
}

template <typename Out>
void Members(Out& out, const Event& event, const LinkEvent& e) {
    Cycle(out, event);
    out.Ascii("event", "link");
    LineName(out, event);
    out.Text("port", e.port);
    // The flag goes out as a word, the same two words as in UnitStateEvent.
    out.Ascii("state", e.up ? "up" : "down");
    UnitName(out, event);
    out.Text("what", e.what);
}

template <typename Out>
void Members(Out& out, const Event& event, const UnitStateEvent& e) {
    Cycle(out, event);
    out.Ascii("event", "unit_state");
    LineName(out, event);
    out.Ascii("state", e.up ? "up" : "down");
    UnitName(out, event);
    // "what" sorts after "unit", so it closes the object, as it does for errors and links.
    out.Text("what", e.what);
}

template <typename Out>
void Members(Out& out, const Event& event, const SkippedEvent& e) {
    Cycle(out, event);
    out.Ascii("event", "skipped");
    LineName(out, event);
    // "next_try" falls between "line" and "unit".
    out.Int("next_try", e.nextTry);
    UnitName(out, event);
}

}  // namespace kt9::host::event_members
