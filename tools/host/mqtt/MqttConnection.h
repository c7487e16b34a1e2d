#pragma once

#include "tools/host/mqtt/BrokerAddress.h"
#include "tools/host/mqtt/Credentials.h"
#include "tools/host/mqtt/MessageQueue.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace kt9::host {

// The host's one connection to an MQTT broker (libmosquitto). Messages are
// queued and published in order at QoS 1 by a thread of its own, a few at a
// time, so that a broker that is away or slow never holds up the caller:
// the queue keeps the newest `queueLimit` messages. The broker is told to
// set `statusTopic` to "offline" (retained) when the connection dies; each
// connection sets it to "online" and subscribes to `subscriptions`.
class MqttConnection {
public:
    struct Options {
        BrokerAddress broker;
        std::string cafile;  // mqtts: the CA certificates; empty: the system's
        std::optional<Credentials> credentials;
        std::string statusTopic;
        std::vector<std::string> subscriptions;
        std::size_t queueLimit = 10000;
    };
    // On libmosquitto's thread: the topic, payload and retain flag of a
    // message received on a subscription.
    using Receiver = std::function<void(const std::string&, const std::string&, bool)>;

    // Throws std::runtime_error when the connection cannot be set up.
    MqttConnection(Options options, Receiver receiver);
    // Connects in the background, again and again while the broker does
    // not answer; from now on `receiver` may be called.
    void Start();
    // Sets the status "offline" and disconnects, after giving the queue a
    // few seconds to go out.
    ~MqttConnection();
    MqttConnection(const MqttConnection&) = delete;
    MqttConnection& operator=(const MqttConnection&) = delete;

    void Publish(MqttMessage message);
    // Messages dropped from the full queue so far.
    std::uint64_t Dropped() const;

private:
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    void Network();
    // Starts a connection (`again`: to the same broker).
    int Connect(bool again);
    // Waits `seconds` unless the connection ends meanwhile.
    void Pause(int seconds);
    void Send();
    // False when the message did not reach libmosquitto.
    bool Hand(const MqttMessage& message);
    void Greet();
    void Finish();

    const Options options_;
    const Receiver receiver_;
    mosquitto* client_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    MessageQueue queue_;
    int inFlight_ = 0;
    bool connected_ = false;
    bool greet_ = false;
    bool stopping_ = false;
    // Messages in flight when the connection broke go out again first (by
    // libmosquitto); newer ones wait for them, so that order holds.
    bool draining_ = false;
    bool everConnected_ = false;
    bool accepted_ = false;  // the broker took the connection since the last loss
    bool networkStop_ = false;
    std::thread network_;
    std::thread sender_;
};

}  // namespace kt9::host
