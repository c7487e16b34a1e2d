#pragma once

#include <json/value.h>

#include <string>

namespace kt9::host {

// The seven arguments of one CheckThresholdBool call.
struct CheckBoolCall {
    int level = 0;
    std::string id;
    std::string id2;
    std::string name;
    std::string name2;
    bool active = false;
    unsigned seq = 0;
};

// What the host shows of a run. Cycle 0 is the cache reload at start.
class EventSink {
public:
    virtual ~EventSink() = default;

    virtual void Round(int cycle, const std::string& time) = 0;
    virtual void SendSp(int cycle, int dataId, unsigned size) = 0;
    virtual void CheckBool(int cycle, const CheckBoolCall& call) = 0;
    virtual void CheckThreshold(int cycle, const std::string& id, const std::string& name,
                                float value, int level) = 0;
    virtual void AoReport(int cycle, const std::string& id, float value) = 0;
    virtual void Error(int cycle, const std::string& what) = 0;
    // The object request 801 returns, at the end of a cycle.
    virtual void Snapshot(int cycle, const Json::Value& data) = 0;
    virtual void Write(int code, int result) = 0;
};

}  // namespace kt9::host
