/*
 * Writes each fresh snapshot of a unit as one line of the InfluxDB line protocol. A round event
 * stores the current time for its unit, and the unit's next fresh snapshots are stamped with it,
 * so the round has to come before its snapshot. InfluxLine builds the text and WriteAll sends it
 * straight to the stream's descriptor.
 */
#include "tools/host/sinks/InfluxSink.h"

#include "present/SnapshotKeys.h"
#include "tools/host/sinks/ValidUtf8.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace kt9::host {
namespace {

// Keeps apart an alarm and a reading of the same name ("1#系统高压").
constexpr const char* kAlarmPrefix = "alarm:";

void AddField(std::string& fields, const std::string& key, const std::string& value) {
    fields += fields.empty() ? "" : ",";
    // The key is escaped but the value is not, so it has to be a formatted number, true or false.
    fields += InfluxKey(key) + "=" + value;
}

// Shortest text that reads back as the same double; never an integer
// suffix, so the field stays a float.
std::string FloatText(double value) {
    char text[32];
    // 15 digits do for 0.1, while 0.1 + 0.2 needs 17 and gives 0.30000000000000004. 17 are enough
    // for any finite double.
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value) {
            break;
        }
    }
    return text;
}

void WriteAll(std::FILE* out, const std::string& text) {
    // Text still in the stream's buffer has to go out first, as the write below passes the buffer
    // by.
    std::fflush(out);
    const int fd = fileno(out);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // the reader is gone; the run goes on
        }
        // A write may take just part of the text; the next one goes on from there.
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace

std::string InfluxKey(std::string_view text) {
    std::string escaped;
    for (char c : ValidUtf8(text)) {
        // A line break would end the line; the protocol has no escape for it.
        c = c == '\n' || c == '\r' ? ' ' : c;
        if (c == ',' || c == ' ' || c == '=') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

std::string InfluxLine(const std::string& site, const std::string& unit, const Json::Value& data,
                       std::chrono::system_clock::time_point at) {
    if (!data.isObject()) {
        return {};
    }
    std::string fields;
    for (const auto& key : data.getMemberNames()) {
        const Json::Value& value = data[key];
        // The protocol has no form for NaN or infinity. Text, booleans and nested values are
        // passed over too.
        if (value.isNumeric() && std::isfinite(value.asDouble())) {
            AddField(fields, key, FloatText(value.asDouble()));
        }
    }
    // A missing key reads as null on a const value, so a snapshot without alarms adds nothing
    // here.
    const Json::Value& alarms = data[kAlertArrayKey];
    if (alarms.isObject()) {
        for (const auto& alarm : alarms.getMemberNames()) {
            AddField(fields, kAlarmPrefix + alarm, alarms[alarm].asBool() ? "true" : "false");
        }
    }
    // A line needs at least one field; the empty result makes WriteAll write nothing.
    if (fields.empty()) {
        return {};
    }
    // The protocol takes a bare time stamp as nanoseconds unless told otherwise.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch());
    return "kt9,site=" + InfluxKey(site) + ",unit=" + InfluxKey(unit) + " " + fields + " " +
           std::to_string(ns.count()) + "\n";
}

InfluxSink::InfluxSink(std::FILE* out, std::string site) : out_(out), site_(std::move(site)) {}

void InfluxSink::Emit(const Event& event) {
    if (event.unit.empty()) {
        return;
    }
    if (std::holds_alternative<RoundEvent>(event.body)) {
        // The time the event arrives here, not the text in its `time`.
        roundAt_[event.unit] = std::chrono::system_clock::now();
        return;
    }
    const auto* snapshot = std::get_if<SnapshotEvent>(&event.body);
    // A snapshot that is not fresh would only repeat old values as a new point.
    if (snapshot != nullptr && snapshot->fresh) {
        WriteAll(out_, InfluxLine(site_, event.unit, *snapshot->data, roundAt_[event.unit]));
    }
}

}  // namespace kt9::host
