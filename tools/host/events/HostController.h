#pragma once

#include "smd/SMDController.h"
#include "tools/host/events/Event.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class SPModbus;

namespace kt9::host {

class HistoryStore;

// The host side of the framework for one device: what the device hands
// over becomes an event; the request it sends waits for the line.
class HostController : public SMDController {
public:
    // Its events name `unit` and `line`.
    HostController(EventSink& sink, std::string unit, std::string line)
        : sink_(sink),
          unit_(std::move(unit)),
          line_(std::move(line)),
          report_{std::nullopt, EventBody(), line_, unit_} {}

    const std::string& Unit() const { return unit_; }
    const std::string& LineName() const { return line_; }
    // Hands `body` to the sink as an event of this unit in `cycle`.
    void Emit(std::optional<int> cycle, EventBody body) const;

    // The device's records go to `history` as those of `unit`.
    void AttachHistory(HistoryStore* history, std::string unit) {
        history_ = history;
        historyUnit_ = std::move(unit);
    }
    void SetCycle(int cycle) { cycle_ = cycle; }
    // Errors reported so far: failed exchanges, records the history refused.
    int Errors() const { return errors_; }
    // What the last error said; empty before any.
    const std::string& LastError() const { return lastError_; }
    // Records shipped so far (SendSP): one per completed round.
    int Records() const { return records_; }

    // The frame the device sent last, once.
    std::optional<std::vector<std::uint8_t>> TakeRequest();
    // Reports an exchange the line has judged failed, then ends it in the
    // device (which reports it again in its own words: not shown twice).
    void LineFailed(SPModbus& device, const ErrorEvent& error);

    // Reports an error of the unit that is no exchange's.
    void Report(ErrorEvent error);

    bool SendSP(SMDVDevice& device, int dataId, const unsigned char* data, unsigned size,
                bool urgent) override;
    bool SaveDeviceHistory(SMDVDevice& device, const unsigned char* data, unsigned size) override;
    bool CheckThreshold(SMDVDevice& device, const std::string& signalId, const std::string& name,
                        float value, int level) override;
    bool CheckThresholdBool(SMDVDevice& device, int level, const std::string& signalId,
                            const std::string& signalId2, const std::string& name,
                            const std::string& name2, bool active, unsigned short seq) override;
    bool CheckAOReport(SMDVDevice& device, const std::string& signalId, float value) override;
    bool OpenPort(SMDSPDevice& device) override;
    int SendData(SMDSPDevice& device, const unsigned char* data, unsigned size,
                 EnumParity parity) override;
    void OnLineError(SMDSPDevice& device, const std::string& what) override;

private:
    // The reused report, turned into a `Body` of this cycle.
    template <typename Body>
    Body& NextReport();

    EventSink& sink_;
    const std::string unit_;
    const std::string line_;
    HistoryStore* history_ = nullptr;
    std::string historyUnit_;
    int cycle_ = 0;
    int errors_ = 0;
    std::string lastError_;
    int records_ = 0;
    std::optional<std::vector<std::uint8_t>> request_;
    bool endingFailedExchange_ = false;
    // The device's reports (~120 a cycle) are built in one event whose
    // strings keep their capacity: no allocation, no copy of the names of
    // unit and line; ~560 instructions fewer per report.
    Event report_;
};

}  // namespace kt9::host
