#pragma once

#include "tools/host/events/Event.h"
#include "tools/host/mqtt/AlarmTracker.h"
#include "tools/host/mqtt/MqttConnection.h"
#include "tools/host/mqtt/MqttSettings.h"
#include "tools/host/mqtt/RemoteWrites.h"
#include "tools/host/mqtt/WriteMessage.h"

#include <json/value.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kt9::host {

// Publishes the run's events to an MQTT broker and hands each on to `next`:
//   <prefix>/status           online / offline (retained; offline is the last will)
//   <prefix>/<unit>/status    up after a round, then as unit_state says (retained)
//   <prefix>/<unit>/snapshot  each completed round (retained)
//   <prefix>/<unit>/alarms    the active alarms, when they change (retained)
//   <prefix>/<unit>/event     each alarm or threshold raised or cleared
//   <prefix>/<unit>/stats     its own stats events, with mqtt_dropped
//   <prefix>/line/<line>/stats  the line's stats events, with mqtt_dropped
// With writes allowed it takes <prefix>/<unit>/write messages, queues the
// sound ones for the unit's line and answers on <prefix>/<unit>/write/result.
class MqttSink : public EventSink {
public:
    // Throws std::runtime_error when the output cannot be set up.
    MqttSink(EventSink& next, const MqttSettings& settings);
    ~MqttSink() override;
    MqttSink(const MqttSink&) = delete;
    MqttSink& operator=(const MqttSink&) = delete;

    void Emit(const Event& event) override;
    void Flush() override { next_.Flush(); }
    // The writes waiting for the units' lines; null unless writes are allowed.
    RemoteWrites* Writes() { return writes_.get(); }

private:
    struct Unit {
        AlarmKind kind = AlarmKind::Alarm;
        std::string roundTime;
        AlarmTracker alarms;
        bool alarmsChanged = true;  // shown after the first round in any case
        std::optional<bool> up;
    };

    void Take(const std::string& name, const Event& event);
    void Stats(const Event& event);
    void Status(const std::string& name, Unit& unit, bool up);
    void Alarms(const std::string& name, Unit& unit);
    void Publish(const std::string& topic, const Json::Value& payload, bool retain);
    std::string Topic(const std::string& unit, const char* leaf) const;
    // On libmosquitto's thread.
    void Receive(const std::string& topic, const std::string& payload, bool retained);
    void Result(const std::string& unit, const WriteMessage& message, const char* result,
                const std::string& reason);

    EventSink& next_;
    const std::string prefix_;
    const std::map<std::string, std::vector<RegisterRange>> writable_;
    std::map<std::string, Unit> units_;
    std::unique_ptr<MqttConnection> connection_;
    std::mutex receiving_;  // the writes are not taken away under a message
    std::unique_ptr<RemoteWrites> writes_;
};

}  // namespace kt9::host
