#pragma once

#include "tools/host/events/Event.h"

#include <json/value.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kt9::host {

// One member of an event's JSON object. Texts refer to the event.
struct EventField {
    struct Text {
        std::string_view text;  // from outside: escaped, made valid UTF-8
    };
    struct Ascii {
        std::string_view text;  // fixed by this program
    };
    using Value = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, Text,
                               Ascii, const Json::Value*, LatencySummary>;
    std::string_view key;
    Value value;
};

// The members of `event`'s JSON object, in the order of their names (a
// Json::Value's order, which the output has always had).
void EventFields(const Event& event, std::vector<EventField>& fields);

// The JSON object of `event`.
Json::Value EventJson(const Event& event);

// One JSON object per event and line on `out`, valid UTF-8. Lines wait
// until Flush() (a unit's cycle ends) or until kFlushAt bytes wait, then
// leave in one write: a cycle's ~180 events cost one system call, not 180.
class JsonLinesSink : public EventSink {
public:
    static constexpr std::size_t kFlushAt = std::size_t{64} * 1024;

    explicit JsonLinesSink(std::FILE* out);
    ~JsonLinesSink() override;
    JsonLinesSink(const JsonLinesSink&) = delete;
    JsonLinesSink& operator=(const JsonLinesSink&) = delete;

    void Emit(const Event& event) override;
    void Flush() override;

private:
    std::FILE* out_;
    std::vector<EventField> fields_;
    std::string waiting_;
};

// `event`'s line without its newline, as Emit() writes it.
void AppendEventLine(std::string& out, const Event& event, std::vector<EventField>& fields);

}  // namespace kt9::host
