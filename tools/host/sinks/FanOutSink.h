#pragma once

#include "tools/host/events/Event.h"

#include <memory>
#include <utility>
#include <vector>

namespace kt9::host {

// Hands every event to each of its sinks, in the order they were added.
class FanOutSink : public EventSink {
public:
    void Add(std::unique_ptr<EventSink> sink) { sinks_.push_back(std::move(sink)); }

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
    std::vector<std::unique_ptr<EventSink>> sinks_;
};

}  // namespace kt9::host
