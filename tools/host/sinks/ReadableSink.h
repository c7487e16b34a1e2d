#pragma once

#include "tools/host/events/Event.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kt9::host {

// A few lines per cycle for people: what runs, the main readings in
// aligned columns, the active alarms, how many reports the device made,
// what went wrong on the line, and at the end a summary of the line and of
// the unit.
class ReadableSink : public EventSink {
public:
    explicit ReadableSink(std::FILE* out);

    void Emit(const Event& event) override;

    void On(int cycle, const StartEvent& e);
    void On(int cycle, const RoundEvent& e);
    void On(int cycle, const SendSpEvent& e);
    void On(int cycle, const CheckBoolEvent& e);
    void On(int cycle, const CheckThresholdEvent& e);
    void On(int cycle, const AoReportEvent& e);
    void On(int cycle, const ErrorEvent& e);
    void On(int cycle, const SnapshotEvent& e);
    void On(int cycle, const WriteEvent& e);
    void On(int cycle, const LinkEvent& e);
    void On(int cycle, const StatsEvent& e);
    void On(int cycle, const UnitStateEvent& e);
    void On(int cycle, const SkippedEvent& e);

private:
    void Print(const std::string& text);
    void PrintRow(const char* label, const std::string& text);
    void PrintReadings(const Json::Value& data);

    std::FILE* out_;
    std::chrono::steady_clock::time_point started_;
    std::string time_;
    int records_ = 0;
    int alarmChecks_ = 0;
    int thresholdChecks_ = 0;
    int analogReports_ = 0;
    std::vector<std::string> activeReports_;
    std::vector<std::string> errors_;
    std::string pending_;                          // what the current event shows
    std::optional<LineStats::Counts> lineCounts_;  // of the line's last statistics
};

// "read 1280+75: bad CRC": the request in words, then what went wrong.
std::string ErrorText(const ErrorEvent& error);
// "20 requests (1 retries), 19 answers, time-outs: 1; latency ...".
std::string ExchangesText(const StatsEvent& e);
// "12 cycles, 5 failed, down 1 time, 4 sweeps missed".
std::string CyclesText(const CycleCounts& c);

}  // namespace kt9::host
