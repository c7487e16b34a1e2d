/*
 * Carries messages to an MQTT broker with two threads. Publish only fills queue_; the sender
 * thread (Send) hands messages to libmosquitto, while the network thread (Network) connects, runs
 * the library's loop and so delivers the callbacks. Both threads, the callbacks and the callers
 * share the flags, inFlight_ and queue_ under mutex_, and changed_ wakes whoever waits for them.
 * Start launches the threads after construction; the destructor winds them down through Finish.
 */
#include "tools/host/mqtt/MqttConnection.h"

#include "tools/host/Log.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace kt9::host {
namespace {

// Messages handed to libmosquitto and not yet acknowledged: enough to keep a
// distant broker busy, few enough that libmosquitto's own queue stays small.
constexpr int kWindow = 20;
constexpr int kKeepAliveS = 10;
constexpr int kMaxDelayS = 10;
constexpr int kLoopWaitMs = 500;
constexpr auto kFinishWait = std::chrono::seconds(5);
constexpr auto kOfflineWait = std::chrono::seconds(2);
constexpr const char* kOnline = "online";
constexpr const char* kOffline = "offline";

void Say(LogLevel level, const std::string& text) {
    Log(level, "mqtt: " + text);
}

std::string Where(const BrokerAddress& broker) {
    return broker.host + ":" + std::to_string(broker.port);
}

void Check(int rc, const std::string& what) {
    if (rc != MOSQ_ERR_SUCCESS) {
        throw std::runtime_error("mqtt: " + what + ": " + mosquitto_strerror(rc));
    }
}

}  // namespace

// queue_ reads its limit from options_, not from the moved-from parameter; this works because
// options_ is declared before queue_.
MqttConnection::MqttConnection(Options options, Receiver receiver)
    : options_(std::move(options)), receiver_(std::move(receiver)), queue_(options_.queueLimit) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mosquitto_lib_init(); });
    // With no client id given, libmosquitto makes one up, which requires a clean session. The last
    // argument comes back to the callbacks as self.
    client_ = mosquitto_new(nullptr, true, this);
    if (client_ == nullptr) {
        throw std::runtime_error("mqtt: cannot create a client");
    }
    try {
        // MQTT 5 keeps the retain flag of a message published while subscribed
        // (retain as published): a retained write can then be told apart.
        Check(mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5),
              "protocol");
        if (options_.credentials) {
            Check(mosquitto_username_pw_set(client_, options_.credentials->username.c_str(),
                                            options_.credentials->password.c_str()),
                  "credentials");
        }
        if (options_.broker.tls && options_.cafile.empty()) {
            Check(mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1), "TLS");
        } else if (options_.broker.tls) {
            Check(mosquitto_tls_set(client_, options_.cafile.c_str(), nullptr, nullptr, nullptr,
                                    nullptr),
                  options_.cafile);
        }
        // The will travels with the connection request, so it has to be set before the first
        // connect.
        Check(mosquitto_will_set(client_, options_.statusTopic.c_str(),
                                 static_cast<int>(std::char_traits<char>::length(kOffline)),
                                 kOffline, 1, true),
              "last will");
        mosquitto_connect_callback_set(client_, &OnConnect);
        mosquitto_disconnect_callback_set(client_, &OnDisconnect);
        mosquitto_publish_callback_set(client_, &OnPublish);
        mosquitto_message_callback_set(client_, &OnMessage);
        // Our own thread runs the network loop (below); publishing from
        // another thread wakes it.
        Check(mosquitto_threaded_set(client_, true), "threads");
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the client is freed here.
        mosquitto_destroy(client_);
        throw;
    }
}

void MqttConnection::Start() {
    network_ = std::thread(&MqttConnection::Network, this);
    sender_ = std::thread(&MqttConnection::Send, this);
}

// Connects, runs libmosquitto's loop and connects again after a loss, also
// when the broker was not there at the start (which libmosquitto's own
// thread does not retry), waiting 1 s, then up to 10 s, between tries.
void MqttConnection::Network() {
    // linked means that a connect call succeeded and the loop has work to do; whether the broker
    // accepted the connection is known only later, in OnConnect.
    bool started = false;
    bool linked = false;
    int delayS = 1;
    std::string lastProblem;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (networkStop_) {
                return;
            }
            // While stopping, a lost connection is not made again; the thread only waits for
            // Finish to release it.
            if (stopping_ && !linked) {
                changed_.wait(lock, [this] { return networkStop_; });
                return;
            }
        }
        if (!linked) {
            const int rc = Connect(started);
            started = true;
            linked = rc == MOSQ_ERR_SUCCESS;
            if (!linked) {
                const std::string problem = mosquitto_strerror(rc);
                // A lasting problem is logged once, not at each try; a different one is logged
                // again.
                if (problem != lastProblem) {
                    Say(LogLevel::Warn, "broker " + Where(options_.broker) + " not reachable (" +
                                            problem + "): trying again; messages wait");
                    lastProblem = problem;
                }
                Pause(delayS);
                // The waits run 1, 2, 4, 8 and then 10 s.
                delayS = std::min(delayS * 2, kMaxDelayS);
                continue;
            }
        }
        // The callbacks run inside this call and take mutex_, so it must not be held here. The
        // loop returns after at most about kLoopWaitMs without traffic, which lets networkStop_ be
        // seen.
        if (mosquitto_loop(client_, kLoopWaitMs, 1) != MOSQ_ERR_SUCCESS) {
            linked = false;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                // Only a connection the broker accepted sets the wait back to 1 s. One that opens
                // but is refused or breaks before the answer keeps the growing delay.
                if (accepted_) {
                    delayS = 1;
                    lastProblem.clear();
                } else if (lastProblem.empty()) {
                    lastProblem = "no connection";
                    Say(LogLevel::Warn, "no connection to the broker " + Where(options_.broker) +
                                            " yet: trying again; messages wait");
                }
                accepted_ = false;
            }
            Pause(delayS);
            delayS = std::min(delayS * 2, kMaxDelayS);
        }
    }
}

// libmosquitto's TLS handshake fails on a socket whose connection is still
// being made: a TLS connection is made at once, on this thread.
int MqttConnection::Connect(bool again) {
    const char* host = options_.broker.host.c_str();
    const int port = options_.broker.port;
    if (options_.broker.tls) {
        return again ? mosquitto_reconnect(client_)
                     : mosquitto_connect(client_, host, port, kKeepAliveS);
    }
    return again ? mosquitto_reconnect_async(client_)
                 : mosquitto_connect_async(client_, host, port, kKeepAliveS);
}

void MqttConnection::Pause(int seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(seconds), [this] { return networkStop_; });
}

// Without Start there are no threads to end. Otherwise Finish has joined both before the client is
// destroyed, so neither can still use it.
MqttConnection::~MqttConnection() {
    if (network_.joinable()) {
        Finish();
    }
    mosquitto_destroy(client_);
}

void MqttConnection::Publish(MqttMessage message) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        queue_.Push(std::move(message));
    }
    changed_.notify_all();
}

std::uint64_t MqttConnection::Dropped() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return queue_.Dropped();
}

// Holds the lock except around calls that reach libmosquitto: Hand and Greet lock mutex_
// themselves when a publish fails, and callers of Publish must not wait for the network.
void MqttConnection::Send() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A greeting needs only a connection: it passes over the window and over draining_, so
        // that "online" and the subscriptions do not wait for older messages.
        changed_.wait(lock, [this] {
            return stopping_ ||
                   (connected_ &&
                    (greet_ || (!draining_ && inFlight_ < kWindow && !queue_.Empty())));
        });
        if (stopping_) {
            return;
        }
        if (greet_) {
            greet_ = false;
            ++inFlight_;
            lock.unlock();
            Greet();
            lock.lock();
            continue;
        }
        MqttMessage message = queue_.Pop();
        // Counted before the hand-over, since the acknowledgement can reach OnPublish on the
        // network thread before Hand returns; counting afterwards would miss that decrement.
        ++inFlight_;
        lock.unlock();
        const bool handed = Hand(message);
        lock.lock();
        if (!handed) {
            --inFlight_;
            // Back at the front, the message goes out before the ones queued after it.
            queue_.Return(std::move(message));
            // Until libmosquitto tells the connection is back.
            connected_ = false;
        }
    }
}

// Returns false only for a missing connection, and then Send takes back the count and the message.
// On any other error the message is given up: it counts as handled, and its place in the window is
// freed here because no OnPublish will follow.
bool MqttConnection::Hand(const MqttMessage& message) {
    const int rc = mosquitto_publish(client_, nullptr, message.topic.c_str(),
                                     static_cast<int>(message.payload.size()),
                                     message.payload.data(), 1, message.retain);
    if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST) {
        return false;
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        // Such a message would never go out: it is not kept.
        Say(LogLevel::Error,
            "message on " + message.topic + " not sent: " + mosquitto_strerror(rc));
        const std::lock_guard<std::mutex> lock(mutex_);
        --inFlight_;
    }
    return true;
}

// Each new connection: "online", then the subscriptions.
void MqttConnection::Greet() {
    // Send has already counted this message in inFlight_; the count is undone below if the publish
    // fails. It is retained, so a client that subscribes later still learns the status.
    const int rc = mosquitto_publish(client_, nullptr, options_.statusTopic.c_str(),
                                     static_cast<int>(std::char_traits<char>::length(kOnline)),
                                     kOnline, 1, true);
    if (rc != MOSQ_ERR_SUCCESS) {
        const std::lock_guard<std::mutex> lock(mutex_);
        --inFlight_;
    }
    // The session is clean, so the broker forgets the subscriptions with each connection and they
    // are made anew. One that fails is logged and does not stop the others.
    for (const auto& topic : options_.subscriptions) {
        const int subscribed = mosquitto_subscribe_v5(client_, nullptr, topic.c_str(), 1,
                                                      MQTT_SUB_OPT_RETAIN_AS_PUBLISHED, nullptr);
        if (subscribed != MOSQ_ERR_SUCCESS) {
            Say(LogLevel::Error,
                "cannot subscribe to " + topic + ": " + mosquitto_strerror(subscribed));
        }
    }
}

// Winds down in a fixed order: let the queue drain, stop the sender, publish "offline",
// disconnect, stop the network thread. The waits on changed_ are bounded, at most 5 + 2 + 2 s
// together, so a silent broker cannot hold them open.
void MqttConnection::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Ends at once without a connection, as nothing could go out. An empty queue is not enough:
    // messages in flight still need their acknowledgement.
    changed_.wait_for(lock, kFinishWait,
                      [this] { return !connected_ || (queue_.Empty() && inFlight_ == 0); });
    if (!queue_.Empty()) {
        Say(LogLevel::Warn, std::to_string(queue_.Size()) + " messages not sent at the end");
    }
    stopping_ = true;
    lock.unlock();
    changed_.notify_all();
    // The sender must be gone before "offline" is published, or a late greeting or queued message
    // could follow it. It needs mutex_ to see stopping_, hence the unlock before the join.
    sender_.join();
    lock.lock();
    if (connected_) {
        ++inFlight_;
        lock.unlock();
        // Published explicitly because a broker discards the last will when a client disconnects
        // in an orderly way.
        const int rc = mosquitto_publish(client_, nullptr, options_.statusTopic.c_str(),
                                         static_cast<int>(std::char_traits<char>::length(kOffline)),
                                         kOffline, 1, true);
        lock.lock();
        if (rc == MOSQ_ERR_SUCCESS) {
            changed_.wait_for(lock, kOfflineWait, [this] { return !connected_ || inFlight_ == 0; });
        }
    }
    if (connected_) {
        lock.unlock();
        // The network thread is still running, so it can complete the disconnect and call
        // OnDisconnect, which clears connected_.
        mosquitto_disconnect(client_);
        lock.lock();
        changed_.wait_for(lock, kOfflineWait, [this] { return !connected_; });
    }
    // Set last: until here the network thread was needed for the acknowledgements and the
    // disconnect.
    networkStop_ = true;
    lock.unlock();
    changed_.notify_all();
    network_.join();
}

void MqttConnection::OnConnect(mosquitto* /*client*/, void* self, int rc) {
    auto& connection = *static_cast<MqttConnection*>(self);
    {
        const std::lock_guard<std::mutex> lock(connection.mutex_);
        // A refusal leaves accepted_ and connected_ false, so Send stays idle and Network
        // lengthens its delay.
        if (rc != 0) {
            Say(LogLevel::Error, "broker " + Where(connection.options_.broker) +
                                     " refused the connection: " + mosquitto_reason_string(rc));
            return;
        }
        Say(LogLevel::Info,
            std::string(connection.everConnected_ ? "connected again to " : "connected to ") +
                Where(connection.options_.broker));
        connection.everConnected_ = true;
        connection.connected_ = true;
        connection.accepted_ = true;
        connection.greet_ = true;
        // If three messages were in flight at the loss, queued ones wait until those three and the
        // new "online" are acknowledged, when OnPublish finds inFlight_ at 0 and lifts draining_.
        connection.draining_ = connection.inFlight_ > 0;
    }
    connection.changed_.notify_all();
}

// rc is 0 after a disconnect that was asked for, which needs no warning. inFlight_ is left alone,
// because libmosquitto sends those messages again and OnPublish still counts them down.
void MqttConnection::OnDisconnect(mosquitto* /*client*/, void* self, int rc) {
    auto& connection = *static_cast<MqttConnection*>(self);
    {
        const std::lock_guard<std::mutex> lock(connection.mutex_);
        if (connection.connected_ && rc != 0) {
            Say(LogLevel::Warn, "lost the broker " + Where(connection.options_.broker) +
                                    ": polling goes on, messages wait");
        }
        connection.connected_ = false;
    }
    connection.changed_.notify_all();
}

// At QoS 1 this runs when the broker has acknowledged a message. The wake-up serves both Send,
// which may have room in its window again, and Finish, which waits for the count to reach 0.
void MqttConnection::OnPublish(mosquitto* /*client*/, void* self, int /*mid*/) {
    auto& connection = *static_cast<MqttConnection*>(self);
    {
        const std::lock_guard<std::mutex> lock(connection.mutex_);
        if (connection.inFlight_ > 0) {
            --connection.inFlight_;
        }
        if (connection.inFlight_ == 0) {
            connection.draining_ = false;
        }
    }
    connection.changed_.notify_all();
}

// Runs on the network thread without mutex_, so the receiver may call Publish. A slow receiver
// holds up the loop and with it the acknowledgements. An empty payload can come as a null pointer
// and is passed on as an empty string.
void MqttConnection::OnMessage(mosquitto* /*client*/, void* self,
                               const mosquitto_message* message) {
    auto& connection = *static_cast<MqttConnection*>(self);
    std::string payload;
    if (message->payload != nullptr && message->payloadlen > 0) {
        payload.assign(static_cast<const char*>(message->payload),
                       static_cast<std::size_t>(message->payloadlen));
    }
    connection.receiver_(message->topic, payload, message->retain);
}

}  // namespace kt9::host
