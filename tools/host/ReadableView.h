#pragma once

#include "tools/host/Events.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace kt9::host {

// A few lines per cycle for people: the main readings in aligned columns,
// the active alarms and how many reports the device made.
class ReadableView : public EventSink {
public:
    explicit ReadableView(std::FILE* out);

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
    void PrintRow(const char* label, const std::string& text);

    std::FILE* out_;
    std::chrono::steady_clock::time_point started_;
    std::string time_;
    int records_ = 0;
    int alarmChecks_ = 0;
    int thresholdChecks_ = 0;
    int analogReports_ = 0;
    std::vector<std::string> activeReports_;
    std::vector<std::string> errors_;
};

}  // namespace kt9::host
