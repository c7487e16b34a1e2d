#pragma once

#include "tools/host/events/Event.h"

#include <vector>

namespace kt9::host {

// Hands every event to each of its sinks, in the order they were added.
// The sinks stay their owner's.
class FanOutSink : public EventSink {
public:
    void Add(EventSink& sink) { sinks_.push_back(&sink); }

    void Emit(const Event& event) override {
        for (const auto& sink : sinks_) {
            sink->Emit(event);
        }
    }
    void Flush() override {
        for (const auto& sink : sinks_) {
            sink->Flush();
        }
    }

private:
    std::vector<EventSink*> sinks_;
};

}  // namespace kt9::host
