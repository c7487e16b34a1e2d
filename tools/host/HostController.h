#pragma once

#include "smd/SMDController.h"
#include "tools/host/Events.h"

#include <chrono>

namespace kt9::host {

class SerialPort;
class HistoryStore;

// The host side of the framework for one device: bytes go to the serial
// port, everything else the device hands over becomes an event.
class HostController : public SMDController {
public:
    using Clock = std::chrono::steady_clock;

    explicit HostController(EventSink& sink) : sink_(sink) {}

    void AttachPort(SerialPort* port) { port_ = port; }
    void AttachHistory(HistoryStore* history) { history_ = history; }
    void SetCycle(int cycle) { cycle_ = cycle; }
    int Cycle() const { return cycle_; }
    // When the last byte left or arrived: the response time-out runs from there.
    Clock::time_point LastActivity() const { return lastActivity_; }
    void NoteActivity() { lastActivity_ = Clock::now(); }
    // Errors reported so far: line errors, failed writes to the port or the history.
    int Errors() const { return errors_; }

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
    void ReportError(const std::string& what);

    EventSink& sink_;
    SerialPort* port_ = nullptr;
    HistoryStore* history_ = nullptr;
    int cycle_ = 0;
    int errors_ = 0;
    Clock::time_point lastActivity_ = Clock::now();
};

}  // namespace kt9::host
