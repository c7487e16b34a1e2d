#pragma once

#include "tools/host/events/Event.h"
#include "tools/host/sinks/RepeatedLines.h"
#include "tools/host/sinks/RepeatedMembers.h"
#include "tools/host/sinks/TextBuffer.h"

#include <json/value.h>

#include <cstdio>

namespace kt9::host {

// The JSON object of `event`.
Json::Value EventJson(const Event& event);

// `event`'s line without its newline, as JsonLinesSink writes it: the text
// of EventJson(event) in jsoncpp's compact form, valid UTF-8. A snapshot's
// data go through `data` when given.
void AppendEventLine(TextBuffer& out, const Event& event, RepeatedMembers* data = nullptr);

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
    TextBuffer waiting_;
    RepeatedLines lines_;
};

}  // namespace kt9::host
