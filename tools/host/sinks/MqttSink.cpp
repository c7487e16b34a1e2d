/*
 * Mirrors the event stream to an MQTT broker as JSON, and takes register writes back from it.
 * Outward, Emit hands statistics to Stats and events of a unit to Take, which keeps per-unit state
 * in units_ and publishes what changed; then the event goes on to the next sink. Inward, Receive
 * parses a message and queues it in writes_, and a stored callback later publishes the outcome
 * through Result. Receive runs on the MQTT library's thread, and receiving_ guards writes_ between
 * it and the destructor. Receive must not touch units_, which Emit changes without a lock.
 */
#include "tools/host/sinks/MqttSink.h"

#include "tools/host/Log.h"
#include "tools/host/mqtt/Credentials.h"
#include "tools/host/sinks/JsonLinesSink.h"
#include "tools/host/sinks/ValidUtf8.h"

#include <json/writer.h>
#include <mosquitto.h>

#include <stdexcept>
#include <utility>
#include <variant>

namespace kt9::host {
namespace {

constexpr const char* kWriteLeaf = "write";
// <prefix>/line/<line>/...: one level more than a unit's topics, so that
// no unit's name can meet a line's.
constexpr const char* kLineLevel = "line";

std::string Compact(const Json::Value& value) {
    // Empty indentation keeps the payload on one line. ValidUtf8 runs on the finished text, so
    // names and values from the events are covered alike.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return ValidUtf8(Json::writeString(builder, value));
}

// Run while prefix_ is initialized, before anything builds a topic from it, so a bad prefix stops
// the construction early.
std::string PrefixOf(const MqttSettings& settings) {
    if (settings.prefix.empty() ||
        mosquitto_pub_topic_check(settings.prefix.c_str()) != MOSQ_ERR_SUCCESS) {
        throw std::runtime_error("--mqtt-prefix \"" + settings.prefix +
                                 "\" cannot start an MQTT topic (no '+', '#' or empty text)");
    }
    return settings.prefix;
}

MqttConnection::Options ConnectionOptions(const MqttSettings& settings, const std::string& prefix) {
    const auto broker = ParseBrokerUrl(settings.url);
    if (!broker) {
        throw std::runtime_error("--mqtt \"" + settings.url +
                                 "\": expected mqtt://HOST[:PORT] or mqtts://HOST[:PORT]");
    }
    MqttConnection::Options options;
    options.broker = *broker;
    options.cafile = settings.cafile;
    if (!settings.credentialsFile.empty()) {
        options.credentials = ReadCredentials(settings.credentialsFile);
    }
    options.statusTopic = prefix + "/status";
    options.queueLimit = settings.queueLimit;
    for (const auto& unit : settings.units) {
        // With prefix kt9 and unit press1 this is kt9/press1/write. The check is made even when
        // writes are not allowed, because the unit's other topics contain the same name.
        std::string write = prefix;
        write.append("/").append(unit).append("/").append(kWriteLeaf);
        // A slash is legal in a topic and would pass the library's check, but it would add a
        // level, so it is refused separately.
        if (unit.empty() || unit.find('/') != std::string::npos ||
            mosquitto_pub_topic_check(write.c_str()) != MOSQ_ERR_SUCCESS) {
            throw std::runtime_error("unit \"" + unit +
                                     "\": its name cannot be part of an MQTT topic "
                                     "(no '/', '+' or '#')");
        }
        if (settings.allowWrites) {
            options.subscriptions.push_back(write);
        }
    }
    return options;
}

// What a write's outcome says to the one who asked for it.
std::pair<const char*, const char*> Outcome(RemoteWrites::End end) {
    switch (end) {
        case RemoteWrites::End::Written: return {"ok", "written: the unit echoed the write"};
        case RemoteWrites::End::Failed:
            return {"failed",
                    "the unit did not echo the write (no answer, an exception or "
                    "other values; see the host's log)"};
        // Leaves the switch for the shared return below, which also gives the function a value on
        // every path.
        case RemoteWrites::End::NotSent: break;
    }
    return {"failed", "the host stopped before the write went out"};
}

}  // namespace

MqttSink::MqttSink(EventSink& next, const MqttSettings& settings)
    : next_(next), prefix_(PrefixOf(settings)), writable_(settings.writable) {
    // Created before the connection starts, since Receive drops messages while writes_ is null. It
    // stays null when writes are not allowed, and Writes() then returns null.
    if (settings.allowWrites) {
        writes_ = std::make_unique<RemoteWrites>();
    }
    // The callback keeps `this`, so the sink must stay at its address; copying is deleted for the
    // class.
    connection_ = std::make_unique<MqttConnection>(
        ConnectionOptions(settings, prefix_),
        [this](const std::string& topic, const std::string& payload, bool retained) {
            Receive(topic, payload, retained);
        });
    // Messages come in from now on, and find the connection in place.
    connection_->Start();
}

MqttSink::~MqttSink() {
    // Waits for a message being handled on the other thread, so that writes_ is not destroyed
    // while Receive uses it. Result takes no lock and can therefore run from the callbacks while
    // this one is held.
    const std::lock_guard<std::mutex> lock(receiving_);
    // Writes still waiting are answered before the connection goes.
    writes_.reset();
}

void MqttSink::Emit(const Event& event) {
    // Statistics are passed on by Stats as a changed copy, so returning here keeps `next_` from
    // getting them twice.
    if (std::holds_alternative<StatsEvent>(event.body)) {
        Stats(event);
        return;
    }
    // Events without a unit are not published, only passed on.
    if (!event.unit.empty()) {
        Take(event.unit, event);
    }
    next_.Emit(event);
}

// A unit's statistics go to its own topic, a line's to the line's.
void MqttSink::Stats(const Event& event) {
    // The event is const, so the drop count goes into a copy. It is set before the JSON is made,
    // and the broker and `next_` see the same number. std::get relies on Emit having checked the
    // type.
    Event counted = event;
    std::get<StatsEvent>(counted.body).mqttDropped = connection_->Dropped();
    // With prefix kt9, a line named a publishes on kt9/line/a/stats. Nothing is retained, so a
    // late subscriber waits for the next statistics.
    Publish(event.unit.empty() ? prefix_ + "/" + kLineLevel + "/" + event.line + "/stats"
                               : Topic(event.unit, "stats"),
            EventJson(counted), false);
    next_.Emit(counted);
}

void MqttSink::Take(const std::string& name, const Event& event) {
    // Creates the unit's state at its first event, with `up` unset and alarmsChanged true.
    Unit& unit = units_[name];
    if (const auto* start = std::get_if<StartEvent>(&event.body)) {
        // Built-in alarms are checked in mode 1 only, thresholds in the others.
        unit.kind = start->mode == 1 ? AlarmKind::Alarm : AlarmKind::Threshold;
    } else if (const auto* round = std::get_if<RoundEvent>(&event.body)) {
        // Kept because alarm reports are stamped with the time of the round they belong to, and
        // snapshots without a time of their own fall back to it.
        unit.roundTime = round->time;
    } else if (const auto* report = std::get_if<CheckBoolEvent>(&event.body)) {
        // An empty result means there is nothing to tell. The return leaves only this function;
        // Emit still passes the report on.
        const auto change = unit.alarms.Report(unit.kind, *report, unit.roundTime);
        if (!change) {
            return;
        }
        // The single change goes out at once, but the retained list waits for the next fresh
        // snapshot, so several changes in one round give one list.
        unit.alarmsChanged = true;
        Json::Value payload(Json::objectValue);
        payload["unit"] = name;
        payload["time"] = unit.roundTime;
        payload["kind"] = AlarmKindName(change->alarm.kind);
        payload["id"] = change->alarm.id;
        payload["name"] = change->alarm.name;
        payload["level"] = change->alarm.level;
        payload["active"] = change->active;
        payload["text"] = change->text;
        Publish(Topic(name, "event"), payload, false);
    } else if (const auto* snapshot = std::get_if<SnapshotEvent>(&event.body)) {
        // A snapshot that is not fresh must not replace the retained one, nor mark the unit as up.
        if (!snapshot->fresh) {
            return;
        }
        Json::Value payload(Json::objectValue);
        payload["unit"] = name;
        payload["round_time"] =
            snapshot->roundTime ? Json::Value(*snapshot->roundTime) : Json::Value(unit.roundTime);
        payload["data"] = *snapshot->data;
        Publish(Topic(name, "snapshot"), payload, true);
        // A fresh snapshot counts as proof that the unit answers. Status publishes only if that is
        // news.
        Status(name, unit, true);
        Alarms(name, unit);
    } else if (const auto* state = std::get_if<UnitStateEvent>(&event.body)) {
        Status(name, unit, state->up);
    }
}

void MqttSink::Status(const std::string& name, Unit& unit, bool up) {
    // An unset optional equals neither true nor false, so the first state is published whichever
    // it is; repeats are dropped.
    if (unit.up == up) {
        return;
    }
    unit.up = up;
    connection_->Publish(MqttMessage{Topic(name, "status"), up ? "up" : "down", true});
}

void MqttSink::Alarms(const std::string& name, Unit& unit) {
    // The flag starts true, so the first fresh snapshot publishes a list even when no alarm is
    // active, and this replaces one the broker may have retained from an earlier run.
    if (!unit.alarmsChanged) {
        return;
    }
    unit.alarmsChanged = false;
    Json::Value payload(Json::objectValue);
    payload["unit"] = name;
    payload["time"] = unit.roundTime;
    // Made an array explicitly, so that no active alarm gives [] and not null. The reference
    // points into `payload`, which must live until the loop is done.
    Json::Value& active = payload["active"] = Json::Value(Json::arrayValue);
    for (const auto& alarm : unit.alarms.Active()) {
        Json::Value entry(Json::objectValue);
        entry["kind"] = AlarmKindName(alarm.kind);
        entry["id"] = alarm.id;
        entry["name"] = alarm.name;
        entry["level"] = alarm.level;
        entry["since"] = alarm.since;
        active.append(entry);
    }
    Publish(Topic(name, "alarms"), payload, true);
}

void MqttSink::Publish(const std::string& topic, const Json::Value& payload, bool retain) {
    connection_->Publish(MqttMessage{topic, Compact(payload), retain});
}

std::string MqttSink::Topic(const std::string& unit, const char* leaf) const {
    return prefix_ + "/" + unit + "/" + leaf;
}

void MqttSink::Receive(const std::string& topic, const std::string& payload, bool retained) {
    const std::lock_guard<std::mutex> lock(receiving_);
    const std::string head = prefix_ + "/";
    const std::string tail = std::string("/") + kWriteLeaf;
    // The length test demands at least one character for the unit and keeps prefix and suffix from
    // sharing a slash: with kt9/ and /write, a topic needs more than 10 characters, so kt9/write
    // is dropped.
    if (!writes_ || topic.size() <= head.size() + tail.size() ||
        topic.compare(0, head.size(), head) != 0 ||
        topic.compare(topic.size() - tail.size(), tail.size(), tail) != 0) {
        return;
    }
    // For kt9/press1/write this is 16 - 4 - 6 = 6 characters from position 4: press1.
    const std::string unit = topic.substr(head.size(), topic.size() - head.size() - tail.size());
    if (retained) {
        // A retained write would be carried out again at every connection.
        Log(LogLevel::Warn, "mqtt: a retained message on " + topic + " is ignored");
        return;
    }
    // A unit without an entry is parsed with an empty list of ranges.
    const auto writable = writable_.find(unit);
    WriteMessage message = ParseWriteMessage(
        payload, writable == writable_.end() ? std::vector<RegisterRange>{} : writable->second);
    // Without a request the parser's reason goes back to the sender, and nothing is queued.
    if (!message.request) {
        Result(unit, message, "refused", message.reason);
        return;
    }
    WriteRequest request = *message.request;
    // The callback holds its own copies of `unit` and `message`, because it can run after this
    // function has returned. `message` stays usable here too: only the copied request is moved
    // away.
    const auto added = writes_->Add(
        unit, message.id.asString(),
        RemoteWrites::Pending{std::move(request), [this, unit, message](RemoteWrites::End done) {
                                  const auto [result, reason] = Outcome(done);
                                  Result(unit, message, result, reason);
                              }});
    // Only a duplicate or a full queue is answered at once; for an accepted write the answer comes
    // from the callback above.
    if (added == RemoteWrites::Added::Duplicate) {
        Result(unit, message, "duplicate",
               "a write with this id was received before: not written again");
    } else if (added == RemoteWrites::Added::Full) {
        Result(unit, message, "refused", "too many writes wait for this unit");
    }
}

void MqttSink::Result(const std::string& unit, const WriteMessage& message, const char* result,
                      const std::string& reason) {
    Json::Value payload(Json::objectValue);
    // The id goes back as it was parsed, so the sender can match the answer to its write.
    payload["id"] = message.id;
    payload["register"] = message.reg;
    payload["values"] = message.values;
    payload["result"] = result;
    payload["reason"] = reason;
    // Ends in /result and not in /write, so Receive would not take an answer for a new write.
    Publish(prefix_ + "/" + unit + "/" + kWriteLeaf + "/result", payload, false);
}

}  // namespace kt9::host
