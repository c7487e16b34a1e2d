#pragma once

#include "tools/host/events/Event.h"

#include <mutex>

namespace kt9::host {

// Hands the events of several line threads to one sink, one at a time:
// each event stays whole and each unit's stay in order.
class LockedSink : public EventSink {
public:
    explicit LockedSink(EventSink& sink) : sink_(sink) {}

    void Emit(const Event& event) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        sink_.Emit(event);
    }
    void Flush() override {
        const std::lock_guard<std::mutex> lock(mutex_);
        sink_.Flush();
    }

private:
    EventSink& sink_;
    std::mutex mutex_;
};

}  // namespace kt9::host
