#include "tools/host/sinks/JsonLinesSink.h"

#include "tools/host/line/StatsFields.h"
#include "tools/host/sinks/JsonText.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kt9::host {
namespace {

using Fields = std::vector<EventField>;
using Text = EventField::Text;
using Ascii = EventField::Ascii;

std::int64_t Int(int value) {
    return value;
}

std::uint64_t UInt(unsigned value) {
    return value;
}

EventField::Value TextOrNull(const std::optional<std::string>& value) {
    return value ? EventField::Value(Text{*value}) : EventField::Value(nullptr);
}

void Add(Fields& f, const StartEvent& e) {
    f.push_back({"event", Ascii{"start"}});
    f.push_back({"port", Text{e.port}});
    f.push_back({"simulated", e.simulated});
    f.push_back({"baud", Int(e.baud)});
    f.push_back({"parity", Text{std::string_view(&e.parity, 1)}});
    f.push_back({"data_bits", Int(e.dataBits)});
    f.push_back({"stop_bits", Int(e.stopBits)});
    f.push_back({"slave", Int(e.slave)});
    f.push_back({"timeout_ms", Int(e.timeoutMs)});
    f.push_back({"retries", Int(e.retries)});
    f.push_back({"echo", e.echo});
    f.push_back({"rs485", Text{e.rs485}});
    f.push_back({"mode", Int(e.mode)});
    f.push_back({"version", Text{e.version}});
    f.push_back({"map", TextOrNull(e.map)});
}

void Add(Fields& f, const RoundEvent& e) {
    f.push_back({"event", Ascii{"round"}});
    f.push_back({"time", Text{e.time}});
}

void Add(Fields& f, const SendSpEvent& e) {
    f.push_back({"event", Ascii{"send_sp"}});
    f.push_back({"data_id", Int(e.dataId)});
    f.push_back({"size", UInt(e.size)});
}

void Add(Fields& f, const CheckBoolEvent& e) {
    f.push_back({"event", Ascii{"check_bool"}});
    f.push_back({"level", Int(e.level)});
    f.push_back({"id", Text{e.id}});
    f.push_back({"id2", Text{e.id2}});
    f.push_back({"name", Text{e.name}});
    f.push_back({"name2", Text{e.name2}});
    f.push_back({"active", e.active});
    f.push_back({"seq", UInt(e.seq)});
}

void Add(Fields& f, const CheckThresholdEvent& e) {
    f.push_back({"event", Ascii{"check_threshold"}});
    f.push_back({"id", Text{e.id}});
    f.push_back({"name", Text{e.name}});
    f.push_back({"value", double{e.value}});
    f.push_back({"level", Int(e.level)});
}

void Add(Fields& f, const AoReportEvent& e) {
    f.push_back({"event", Ascii{"ao_report"}});
    f.push_back({"id", Text{e.id}});
    f.push_back({"value", double{e.value}});
}

void Add(Fields& f, const ErrorEvent& e) {
    const auto request = [&e](int RequestInfo::*member) {
        return e.request ? EventField::Value(Int((*e.request).*member))
                         : EventField::Value(nullptr);
    };
    f.push_back({"event", Ascii{"error"}});
    f.push_back({"what", Text{e.what}});
    f.push_back({"function", request(&RequestInfo::function)});
    f.push_back({"register", request(&RequestInfo::first)});
    f.push_back({"count", request(&RequestInfo::count)});
    f.push_back({"fault", e.fault ? EventField::Value(Ascii{FaultName(*e.fault)})
                                  : EventField::Value(nullptr)});
    if (e.fault == LineFault::Exception) {
        f.push_back({"exception_code", Int(e.exceptionCode)});
    }
}

void Add(Fields& f, const SnapshotEvent& e) {
    f.push_back({"event", Ascii{"snapshot"}});
    f.push_back({"data", &e.data});
    f.push_back({"fresh", e.fresh});
    f.push_back({"round_time", TextOrNull(e.roundTime)});
    f.push_back({"age_s", e.ageS ? EventField::Value(*e.ageS) : EventField::Value(nullptr)});
}

void Add(Fields& f, const WriteEvent& e) {
    f.push_back({"event", Ascii{"write"}});
    f.push_back({"code", Int(e.code)});
    f.push_back({"result", Int(e.result)});
}

void Add(Fields& f, const LinkEvent& e) {
    f.push_back({"event", Ascii{"link"}});
    f.push_back({"state", Ascii{e.up ? "up" : "down"}});
    f.push_back({"port", Text{e.port}});
    f.push_back({"what", Text{e.what}});
}

void Add(Fields& f, const UnitStateEvent& e) {
    f.push_back({"event", Ascii{"unit_state"}});
    f.push_back({"state", Ascii{e.up ? "up" : "down"}});
    f.push_back({"what", Text{e.what}});
}

void Add(Fields& f, const StatsEvent& e) {
    f.push_back({"event", Ascii{"stats"}});
    for (const auto& [name, member] : kStatsFields) {
        f.push_back({name, e.counts.*member});
    }
    f.push_back(
        {"latency_ms", e.latency ? EventField::Value(*e.latency) : EventField::Value(nullptr)});
    f.push_back({"final", e.final});
    if (e.history) {
        f.push_back({"history_waiting", std::uint64_t{e.history->waiting}});
        f.push_back({"history_dropped", std::uint64_t{e.history->dropped}});
    }
    if (e.mqttDropped) {
        f.push_back({"mqtt_dropped", *e.mqttDropped});
    }
    if (e.cycles) {
        for (const auto& [name, member] : kCycleFields) {
            f.push_back({name, (*e.cycles).*member});
        }
    }
}

void Add(Fields& f, const SkippedEvent& e) {
    f.push_back({"event", Ascii{"skipped"}});
    f.push_back({"next_try", Int(e.nextTry)});
}

// The order of the names in the latency object.
constexpr std::pair<std::string_view, double LatencySummary::*> kLatencyFields[] = {
    {"max", &LatencySummary::max},
    {"min", &LatencySummary::min},
    {"p50", &LatencySummary::p50},
    {"p99", &LatencySummary::p99},
};

struct TextAppender {
    std::string& out;
    void operator()(std::nullptr_t) const { json_text::AppendNull(out); }
    void operator()(bool value) const { json_text::AppendBool(out, value); }
    void operator()(std::int64_t value) const { json_text::AppendInt(out, value); }
    void operator()(std::uint64_t value) const { json_text::AppendUInt(out, value); }
    void operator()(double value) const { json_text::AppendReal(out, value); }
    void operator()(Text value) const { json_text::AppendString(out, value.text); }
    void operator()(Ascii value) const { json_text::AppendAscii(out, value.text); }
    void operator()(const Json::Value* value) const { json_text::AppendValue(out, *value); }
    void operator()(const LatencySummary& value) const {
        out += '{';
        for (const auto& [name, member] : kLatencyFields) {
            json_text::AppendKey(out, name);
            json_text::AppendReal(out, value.*member);
        }
        out += '}';
    }
};

struct JsonMaker {
    Json::Value operator()(std::nullptr_t) const { return Json::Value(); }
    Json::Value operator()(bool value) const { return value; }
    Json::Value operator()(std::int64_t value) const { return Json::Int64(value); }
    Json::Value operator()(std::uint64_t value) const { return Json::UInt64(value); }
    Json::Value operator()(double value) const { return value; }
    Json::Value operator()(Text value) const {
        return Json::Value(value.text.data(), value.text.data() + value.text.size());
    }
    Json::Value operator()(Ascii value) const { return (*this)(Text{value.text}); }
    Json::Value operator()(const Json::Value* value) const { return *value; }
    Json::Value operator()(const LatencySummary& value) const {
        Json::Value json(Json::objectValue);
        for (const auto& [name, member] : kLatencyFields) {
            json[std::string(name)] = value.*member;
        }
        return json;
    }
};

}  // namespace

void EventFields(const Event& event, std::vector<EventField>& fields) {
    fields.clear();
    if (event.cycle) {
        fields.push_back({"cycle", Int(*event.cycle)});
    }
    if (!event.line.empty()) {
        fields.push_back({"line", Text{event.line}});
    }
    if (!event.unit.empty()) {
        fields.push_back({"unit", Text{event.unit}});
    }
    std::visit([&fields](const auto& body) { Add(fields, body); }, event.body);
    std::sort(fields.begin(), fields.end(),
              [](const EventField& a, const EventField& b) { return a.key < b.key; });
}

Json::Value EventJson(const Event& event) {
    std::vector<EventField> fields;
    EventFields(event, fields);
    Json::Value json(Json::objectValue);
    for (const EventField& field : fields) {
        json[std::string(field.key)] = std::visit(JsonMaker{}, field.value);
    }
    return json;
}

void AppendEventLine(std::string& out, const Event& event, std::vector<EventField>& fields) {
    EventFields(event, fields);
    out += '{';
    for (const EventField& field : fields) {
        json_text::AppendKey(out, field.key);
        std::visit(TextAppender{out}, field.value);
    }
    out += '}';
}

JsonLinesSink::JsonLinesSink(std::FILE* out) : out_(out) {}

JsonLinesSink::~JsonLinesSink() {
    Flush();
}

void JsonLinesSink::Emit(const Event& event) {
    AppendEventLine(waiting_, event, fields_);
    waiting_ += '\n';
    if (waiting_.size() >= kFlushAt) {
        Flush();
    }
}

// Whole lines in one write: a reader never sees half an event.
void JsonLinesSink::Flush() {
    std::fflush(out_);
    const int fd = fileno(out_);
    for (std::size_t done = 0; done < waiting_.size();) {
        const ssize_t written = ::write(fd, waiting_.data() + done, waiting_.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;  // the reader is gone; the run goes on
        }
        done += static_cast<std::size_t>(written);
    }
    waiting_.clear();
}

}  // namespace kt9::host
