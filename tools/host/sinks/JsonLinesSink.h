#pragma once

#include "tools/host/events/Event.h"

#include <json/writer.h>

#include <cstdio>
#include <memory>

namespace kt9::host {

// One JSON object per event and line on `out`, valid UTF-8, each line
// written and flushed at once.
class JsonLinesSink : public EventSink {
public:
    explicit JsonLinesSink(std::FILE* out);

    void Emit(const Event& event) override;

private:
    std::FILE* out_;
    std::unique_ptr<Json::StreamWriter> writer_;
};

// The JSON object of `event`.
Json::Value EventJson(const Event& event);

}  // namespace kt9::host
