/*
 * Turns events into lines of JSON and writes them out in batches. The same calls from
 * event_members feed one of two receivers with matching methods: TextMembers appends text straight
 * to a buffer, ValueMembers builds a Json::Value. Statistics go through the second and are then
 * serialized; other events are written as text directly. Emit gathers whole lines in waiting_, and
 * Flush empties it when enough has gathered, when called from outside, or at destruction.
 */
#include "tools/host/sinks/JsonLinesSink.h"

#include "tools/host/line/StatsFields.h"
#include "tools/host/sinks/EventMembers.h"
#include "tools/host/sinks/JsonText.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace kt9::host {
namespace {

// Writes members straight as text, in the order they come.
class TextMembers {
public:
    // `objects` may be null; Value() then serializes nested values itself. The buffer is held by
    // reference and must outlive this object.
    TextMembers(TextBuffer& out, RepeatedMembers* objects) : out_(out), objects_(objects) {}

    // AppendKey decides on the comma from the buffer's last byte, so the opening brace must be in
    // place before the first member: after "{", Int("a", 1) and Bool("b", true) leave
    // {"a":1,"b":true.
    void Null(std::string_view key) {
        json_text::AppendKey(out_, key);
        json_text::AppendNull(out_);
    }
    void Bool(std::string_view key, bool value) {
        json_text::AppendKey(out_, key);
        json_text::AppendBool(out_, value);
    }
    void Int(std::string_view key, std::int64_t value) {
        json_text::AppendKey(out_, key);
        json_text::AppendInt(out_, value);
    }
    void UInt(std::string_view key, std::uint64_t value) {
        json_text::AppendKey(out_, key);
        json_text::AppendUInt(out_, value);
    }
    void Real(std::string_view key, double value) {
        json_text::AppendKey(out_, key);
        json_text::AppendReal(out_, value);
    }
    void Text(std::string_view key, std::string_view text) {
        json_text::AppendKey(out_, key);
        json_text::AppendString(out_, text);
    }
    // The text is not escaped here, so it must hold no quote, backslash, control character or
    // non-ASCII byte.
    void Ascii(std::string_view key, std::string_view text) {
        json_text::AppendKey(out_, key);
        json_text::AppendAscii(out_, text);
    }
    void Value(std::string_view key, const Json::Value& value) {
        json_text::AppendKey(out_, key);
        if (objects_ != nullptr) {
            objects_->Append(out_, value);
        } else {
            json_text::AppendValue(out_, value);
        }
    }

private:
    TextBuffer& out_;
    RepeatedMembers* objects_;
};

// Builds a Json::Value, which puts its members in order itself.
class ValueMembers {
public:
    // Starts as an object, so that an event without members would give {} and not null.
    Json::Value json{Json::objectValue};

    void Null(std::string_view key) { Set(key, Json::Value()); }
    void Bool(std::string_view key, bool value) { Set(key, value); }
    void Int(std::string_view key, std::int64_t value) { Set(key, Json::Int64{value}); }
    void UInt(std::string_view key, std::uint64_t value) { Set(key, Json::UInt64{value}); }
    void Real(std::string_view key, double value) { Set(key, value); }
    void Text(std::string_view key, std::string_view text) {
        // The begin and end form needs no terminating zero and keeps zero bytes inside the text.
        Set(key, Json::Value(text.data(), text.data() + text.size()));
    }
    void Ascii(std::string_view key, std::string_view text) { Text(key, text); }
    void Value(std::string_view key, const Json::Value& value) { Set(key, value); }

private:
    // A key set twice keeps its last value here, whereas TextMembers would write both.
    void Set(std::string_view key, Json::Value value) { json[std::string(key)] = std::move(value); }
};

constexpr std::pair<const char*, double LatencySummary::*> kLatencyFields[] = {
    {"min", &LatencySummary::min},
    {"p50", &LatencySummary::p50},
    {"p99", &LatencySummary::p99},
    {"max", &LatencySummary::max},
};

// The counters come from the outputs' shared table, in its own order: the
// Json::Value sorts them. A run has few of these.
void StatsMembers(ValueMembers& out, const Event& event, const StatsEvent& e) {
    event_members::Cycle(out, event);
    out.Ascii("event", "stats");
    event_members::LineName(out, event);
    event_members::UnitName(out, event);
    for (const auto& [name, member] : kStatsFields) {
        out.UInt(name, e.counts.*member);
    }
    // A missing latency is still shown, as null, while the history, MQTT and cycle counters below
    // are left out when absent.
    if (e.latency) {
        Json::Value latency(Json::objectValue);
        for (const auto& [name, member] : kLatencyFields) {
            latency[name] = (*e.latency).*member;
        }
        out.Value("latency_ms", latency);
    } else {
        out.Null("latency_ms");
    }
    out.Bool("final", e.final);
    if (e.history) {
        out.UInt("history_waiting", e.history->waiting);
        out.UInt("history_dropped", e.history->dropped);
    }
    // Filled in by MqttSink::Stats on its copy of the event, so it is there only when the event
    // has passed through that sink.
    if (e.mqttDropped) {
        out.UInt("mqtt_dropped", *e.mqttDropped);
    }
    if (e.cycles) {
        for (const auto& [name, member] : kCycleFields) {
            out.UInt(name, (*e.cycles).*member);
        }
    }
}

}  // namespace

Json::Value EventJson(const Event& event) {
    ValueMembers out;
    std::visit(
        [&out, &event](const auto& body) {
            if constexpr (std::is_same_v<std::decay_t<decltype(body)>, StatsEvent>) {
                StatsMembers(out, event, body);
            } else {
                event_members::Members(out, event, body);
            }
        },
        event.body);
    // A member of a local object is not moved implicitly on return; without std::move the whole
    // tree would be copied.
    return std::move(out.json);
}

// Text members stay in call order while a Json::Value sorts its own, so event_members must call in
// sorted key order for this line to equal EventJson's text. Statistics come in table order and
// therefore take the detour through EventJson.
void AppendEventLine(TextBuffer& out, const Event& event, RepeatedMembers* data) {
    std::visit(
        [&out, &event, data](const auto& body) {
            if constexpr (std::is_same_v<std::decay_t<decltype(body)>, StatsEvent>) {
                json_text::AppendValue(out, EventJson(event));
            } else {
                TextMembers members(out, data);
                out.Append('{');
                event_members::Members(members, event, body);
                out.Append('}');
            }
        },
        event.body);
}

JsonLinesSink::JsonLinesSink(std::FILE* out) : out_(out) {}

// `out_` must still be open here, as the lines still waiting are written now.
JsonLinesSink::~JsonLinesSink() {
    Flush();
}

void JsonLinesSink::Emit(const Event& event) {
    lines_.Append(waiting_, event);
    waiting_.Append('\n');
    // Checked after the whole line is in, so the buffer can pass kFlushAt by part of a line but is
    // never cut inside one.
    if (waiting_.Size() >= kFlushAt) {
        Flush();
    }
}

// Whole lines in one write: a reader never sees half an event.
void JsonLinesSink::Flush() {
    // write() goes past stdio's own buffer; text already printed to `out_` has to leave first or
    // it would come out after these lines.
    std::fflush(out_);
    const int fd = fileno(out_);
    const std::string_view text = waiting_.View();
    // write() may take only part: of 70000 bytes with 65536 taken, the next turn starts at offset
    // 65536 with 4464 left. An empty buffer writes nothing.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;  // the reader is gone; the run goes on
        }
        done += static_cast<std::size_t>(written);
    }
    // Comes after the loop because `text` is a view into this buffer. After a failed write the
    // remainder is dropped too, so it does not pile up.
    waiting_.Clear();
}

}  // namespace kt9::host
