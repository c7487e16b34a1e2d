/*
 * Declares the event sink that prints a run as JSON lines; callers use the EventSink interface,
 * and the private helpers share the stream and the writer.
 */
#pragma once

#include "tools/host/Events.h"

#include <json/writer.h>

#include <cstdio>
#include <memory>

namespace kt9::host {

// One JSON object per line on `out`, flushed at once.
class JsonEvents : public EventSink {
public:
    explicit JsonEvents(std::FILE* out);

    void Round(int cycle, const std::string& time) override;
    void SendSp(int cycle, int dataId, unsigned size) override;
    void CheckBool(int cycle, const CheckBoolCall& call) override;
    void CheckThreshold(int cycle, const std::string& id, const std::string& name, float value,
                        int level) override;
    void AoReport(int cycle, const std::string& id, float value) override;
    void Error(int cycle, const std::string& what) override;
    void Snapshot(int cycle, const Json::Value& data) override;
    void Write(int code, int result) override;

private:
    static Json::Value Event(const char* name, int cycle);
    void Emit(const Json::Value& event);

    // Borrowed: the class never closes it, so the stream must stay open as long as events arrive.
    std::FILE* out_;
    // Kept between events, so the format is set up only once.
    std::unique_ptr<Json::StreamWriter> writer_;
};

}  // namespace kt9::host
