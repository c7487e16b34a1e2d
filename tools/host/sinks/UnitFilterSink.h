#pragma once

#include "tools/host/events/Event.h"

#include <string>

namespace kt9::host {

// Passes on the events of one unit and those of its line (`--unit NAME`).
class UnitFilterSink : public EventSink {
public:
    UnitFilterSink(EventSink& sink, std::string unit, std::string line)
        : sink_(sink), unit_(std::move(unit)), line_(std::move(line)) {}

    void Emit(const Event& event) override {
        if (event.unit.empty() ? event.line == line_ : event.unit == unit_) {
            sink_.Emit(event);
        }
    }
    void Flush() override { sink_.Flush(); }

private:
    EventSink& sink_;
    const std::string unit_;
    const std::string line_;
};

}  // namespace kt9::host
