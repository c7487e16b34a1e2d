/*
 * Holds waiting messages in a deque bounded by limit_, counting in dropped_ those that no longer
 * fit.
 */
#include "tools/host/mqtt/MessageQueue.h"

#include <utility>

namespace kt9::host {

void MessageQueue::Push(MqttMessage message) {
    if (messages_.size() >= limit_) {
        // limit_ is at least 1, so there is a message to drop here.
        messages_.pop_front();
        ++dropped_;
    }
    messages_.push_back(std::move(message));
}

MqttMessage MessageQueue::Pop() {
    MqttMessage oldest = std::move(messages_.front());
    messages_.pop_front();
    return oldest;
}

void MessageQueue::Return(MqttMessage message) {
    if (messages_.size() >= limit_) {
        ++dropped_;
        return;
    }
    messages_.push_front(std::move(message));
}

}  // namespace kt9::host
