#pragma once

#include "tools/host/events/Event.h"

#include <json/value.h>

#include <cstdio>
#include <string>

namespace kt9::host {

// One JSON object per event and line on `out`, valid UTF-8. Lines wait
// until Flush() (a unit's cycle ends) or until kFlushAt bytes wait, then
// leave in one write: a cycle's ~180 events cost one system call, not 180.
class JsonLinesSink : public EventSink {
public:
    static constexpr std::size_t kFlushAt = std::size_t{64} * 1024;

    explicit JsonLinesSink(std::FILE* out);
    ~JsonLinesSink() override;
    JsonLinesSink(const JsonLinesSink&) = delete;
    JsonLinesSink& operator=(const JsonLinesSink&) = delete;

    void Emit(const Event& event) override;
    void Flush() override;

private:
    std::FILE* out_;
    std::string waiting_;
};

// The JSON object of `event`, keys in order, without a newline.
std::string EventText(const Event& event);
// The same as an object, for outputs that change its members; it is read
// back from the text, which is cheap for the few events that need it.
Json::Value EventJson(const Event& event);

}  // namespace kt9::host
