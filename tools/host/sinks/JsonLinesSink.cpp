#include "tools/host/sinks/JsonLinesSink.h"

#include "tools/host/line/StatsFields.h"
#include "tools/host/sinks/JsonText.h"
#include "tools/host/sinks/ValidUtf8.h"

#include <unistd.h>

#include <json/reader.h>

#include <cerrno>
#include <memory>
#include <type_traits>

namespace kt9::host {
namespace {

template <typename T>
Json::Value OrNull(const std::optional<T>& value) {
    return value ? Json::Value(*value) : Json::Value();
}

void Fill(JsonObject& json, const StartEvent& e) {
    json["event"] = "start";
    json["port"] = e.port;
    json["simulated"] = e.simulated;
    json["baud"] = e.baud;
    json["parity"] = std::string(1, e.parity);
    json["data_bits"] = e.dataBits;
    json["stop_bits"] = e.stopBits;
    json["slave"] = e.slave;
    json["timeout_ms"] = e.timeoutMs;
    json["retries"] = e.retries;
    json["echo"] = e.echo;
    json["rs485"] = e.rs485;
    json["mode"] = e.mode;
    json["version"] = e.version;
    json["map"] = OrNull(e.map);
}

void Fill(JsonObject& json, const RoundEvent& e) {
    json["event"] = "round";
    json["time"] = e.time;
}

void Fill(JsonObject& json, const SendSpEvent& e) {
    json["event"] = "send_sp";
    json["data_id"] = e.dataId;
    json["size"] = e.size;
}

void Fill(JsonObject& json, const CheckBoolEvent& e) {
    json["event"] = "check_bool";
    json["level"] = e.level;
    json["id"] = e.id;
    json["id2"] = e.id2;
    json["name"] = e.name;
    json["name2"] = e.name2;
    json["active"] = e.active;
    json["seq"] = e.seq;
}

void Fill(JsonObject& json, const CheckThresholdEvent& e) {
    json["event"] = "check_threshold";
    json["id"] = e.id;
    json["name"] = e.name;
    json["value"] = e.value;
    json["level"] = e.level;
}

void Fill(JsonObject& json, const AoReportEvent& e) {
    json["event"] = "ao_report";
    json["id"] = e.id;
    json["value"] = e.value;
}

void Fill(JsonObject& json, const ErrorEvent& e) {
    json["event"] = "error";
    json["what"] = e.what;
    json["function"] = e.request ? Json::Value(e.request->function) : Json::Value();
    json["register"] = e.request ? Json::Value(e.request->first) : Json::Value();
    json["count"] = e.request ? Json::Value(e.request->count) : Json::Value();
    json["fault"] = e.fault ? Json::Value(FaultName(*e.fault)) : Json::Value();
    if (e.fault == LineFault::Exception) {
        json["exception_code"] = e.exceptionCode;
    }
}

void Fill(JsonObject& json, const SnapshotEvent& e) {
    json["event"] = "snapshot";
    json["data"] = e.data;
    json["fresh"] = e.fresh;
    json["round_time"] = OrNull(e.roundTime);
    json["age_s"] = OrNull(e.ageS);
}

void Fill(JsonObject& json, const WriteEvent& e) {
    json["event"] = "write";
    json["code"] = e.code;
    json["result"] = e.result;
}

void Fill(JsonObject& json, const LinkEvent& e) {
    json["event"] = "link";
    json["state"] = e.up ? "up" : "down";
    json["port"] = e.port;
    json["what"] = e.what;
}

void Fill(JsonObject& json, const UnitStateEvent& e) {
    json["event"] = "unit_state";
    json["state"] = e.up ? "up" : "down";
    json["what"] = e.what;
}

void Fill(JsonObject& json, const StatsEvent& e) {
    json["event"] = "stats";
    for (const auto& [name, member] : kStatsFields) {
        json[name] = Json::UInt64(e.counts.*member);
    }
    if (e.latency) {
        JsonObject latency;
        latency["min"] = e.latency->min;
        latency["p50"] = e.latency->p50;
        latency["p99"] = e.latency->p99;
        latency["max"] = e.latency->max;
        json["latency_ms"] = latency;
    } else {
        json["latency_ms"] = Json::Value();
    }
    json["final"] = e.final;
    if (e.history) {
        json["history_waiting"] = Json::UInt64(e.history->waiting);
        json["history_dropped"] = Json::UInt64(e.history->dropped);
    }
    if (e.mqttDropped) {
        json["mqtt_dropped"] = Json::UInt64(*e.mqttDropped);
    }
}

}  // namespace

std::string EventText(const Event& event) {
    JsonObject json;
    if (event.cycle) {
        json["cycle"] = *event.cycle;
    }
    if (!event.line.empty()) {
        json["line"] = event.line;
    }
    if (!event.unit.empty()) {
        json["unit"] = event.unit;
    }
    std::visit([&json](const auto& body) { Fill(json, body); }, event.body);
    return json.Text();
}

Json::Value EventJson(const Event& event) {
    const std::string text = EventText(event);
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value json;
    std::string errors;
    reader->parse(text.data(), text.data() + text.size(), &json, &errors);
    return json;
}

JsonLinesSink::JsonLinesSink(std::FILE* out) : out_(out) {}

JsonLinesSink::~JsonLinesSink() {
    Flush();
}

void JsonLinesSink::Emit(const Event& event) {
    waiting_ += ValidUtf8(EventText(event) + '\n');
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
