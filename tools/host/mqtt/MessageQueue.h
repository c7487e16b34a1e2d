#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace kt9::host {

struct MqttMessage {
    std::string topic;
    std::string payload;
    bool retain = false;
};

// The messages waiting for the broker, oldest first. When full, the oldest
// makes room for the newest and is counted as dropped. Not thread-safe.
class MessageQueue {
public:
    explicit MessageQueue(std::size_t limit) : limit_(limit == 0 ? 1 : limit) {}

    void Push(MqttMessage message);
    bool Empty() const { return messages_.empty(); }
    std::size_t Size() const { return messages_.size(); }
    // The oldest; the queue must not be empty.
    MqttMessage Pop();
    // Puts a message taken with Pop back in front, unless the queue filled
    // up meanwhile (then it is the oldest, and dropped).
    void Return(MqttMessage message);
    std::uint64_t Dropped() const { return dropped_; }

private:
    std::size_t limit_;
    std::deque<MqttMessage> messages_;
    std::uint64_t dropped_ = 0;
};

}  // namespace kt9::host
