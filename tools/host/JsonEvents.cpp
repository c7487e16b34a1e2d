/*
 * Writes each event of a run as a JSON object on a line of its own. The overrides fill a
 * Json::Value, mostly one started by Event() with the name and the cycle, and hand it to Emit,
 * which serializes, writes and flushes it. One writer, made in the constructor, serves all events.
 */
#include "tools/host/JsonEvents.h"

#include <sstream>

namespace kt9::host {
namespace {

std::unique_ptr<Json::StreamWriter> CompactWriter() {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
}

}  // namespace

JsonEvents::JsonEvents(std::FILE* out) : out_(out), writer_(CompactWriter()) {}

// jsoncpp keeps members sorted by key, so the order of assignment does not show: a round comes out
// as cycle, event, time.
Json::Value JsonEvents::Event(const char* name, int cycle) {
    Json::Value event(Json::objectValue);
    event["event"] = name;
    event["cycle"] = cycle;
    return event;
}

void JsonEvents::Emit(const Json::Value& event) {
    std::ostringstream line;
    writer_->write(event, &line);
    line << '\n';
    // The writer escapes control characters inside strings, so the text holds no zero byte that
    // would cut fputs short, and its only line break is the one added above.
    std::fputs(line.str().c_str(), out_);
    std::fflush(out_);
}

void JsonEvents::Round(int cycle, const std::string& time) {
    Json::Value event = Event("round", cycle);
    event["time"] = time;
    Emit(event);
}

void JsonEvents::SendSp(int cycle, int dataId, unsigned size) {
    Json::Value event = Event("send_sp", cycle);
    event["data_id"] = dataId;
    event["size"] = size;
    Emit(event);
}

void JsonEvents::CheckBool(int cycle, const CheckBoolCall& call) {
    Json::Value event = Event("check_bool", cycle);
    event["level"] = call.level;
    event["id"] = call.id;
    event["id2"] = call.id2;
    event["name"] = call.name;
    event["name2"] = call.name2;
    event["active"] = call.active;
    event["seq"] = call.seq;
    Emit(event);
}

void JsonEvents::CheckThreshold(int cycle, const std::string& id, const std::string& name,
                                float value, int level) {
    Json::Value event = Event("check_threshold", cycle);
    event["id"] = id;
    event["name"] = name;
    // The float widens to double before it is printed, so 0.1f can appear as 0.10000000149011612.
    event["value"] = value;
    event["level"] = level;
    Emit(event);
}

void JsonEvents::AoReport(int cycle, const std::string& id, float value) {
    Json::Value event = Event("ao_report", cycle);
    event["id"] = id;
    event["value"] = value;
    Emit(event);
}

void JsonEvents::Error(int cycle, const std::string& what) {
    Json::Value event = Event("error", cycle);
    event["what"] = what;
    Emit(event);
}

void JsonEvents::Snapshot(int cycle, const Json::Value& data) {
    Json::Value event = Event("snapshot", cycle);
    event["data"] = data;
    Emit(event);
}

void JsonEvents::Write(int code, int result) {
    // Built by hand because a write is reported without a cycle, while Event() would add one.
    Json::Value event(Json::objectValue);
    event["event"] = "write";
    event["code"] = code;
    event["result"] = result;
    Emit(event);
}

}  // namespace kt9::host
