/*
 * Declares a test host that records device calls in public lists and lets the test choose some of
 * the replies. A test sets batchResult, ioControlResult or onSend first, runs the device, then
 * reads the lists or CountOf. The lists carry no lock of their own, so read them directly only
 * once the threads that use the device have finished.
 */
#pragma once

#include "smd/SMDController.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kt9::testing {

// A host that keeps every call a device makes, in order. Thread-safe, so
// concurrency tests can share one.
class RecordingController : public SMDController {
public:
    // The call structs are filled by brace initialisation in field order, so keep that order in
    // step with the push_back calls; swapping two fields of one type would still compile.
    struct SendSpCall {
        int dataId;
        std::vector<std::uint8_t> bytes;
        bool urgent;
    };
    struct CheckThresholdCall {
        std::string signalId;
        std::string name;
        float value;
        int level;
    };
    struct CheckBoolCall {
        int level;
        std::string signalId;
        std::string signalId2;
        std::string name;
        std::string name2;
        bool active;
        unsigned short seq;
    };
    struct AoReportCall {
        std::string signalId;
        float value;
    };
    struct IoControlCall {
        int code;
        std::vector<std::uint8_t> in;
        // Just the size of the caller's output buffer is kept, as nothing is written into it.
        int outLen;
    };

    bool SendSP(SMDVDevice& device, int dataId, const unsigned char* data, unsigned size,
                bool urgent) override;
    bool SaveDeviceHistory(SMDVDevice& device, const unsigned char* data, unsigned size) override;
    bool CheckThreshold(SMDVDevice& device, const std::string& signalId, const std::string& name,
                        float value, int level) override;
    bool CheckThresholdBool(SMDVDevice& device, int level, const std::string& signalId,
                            const std::string& signalId2, const std::string& name,
                            const std::string& name2, bool active, unsigned short seq) override;
    bool CheckAOReport(SMDVDevice& device, const std::string& signalId, float value) override;
    unsigned char DoBatchCheckThreshold(SMDVDevice& device,
                                        const std::vector<rule_value>& values) override;
    int DeviceIoControl(SMDVDevice& device, int code, const void* in, int inLen, void* out,
                        int outLen, int& outSize) override;
    bool OpenPort(SMDSPDevice& device) override;
    int SendData(SMDSPDevice& device, const unsigned char* data, unsigned size,
                 EnumParity parity) override;
    void OnLineError(SMDSPDevice& device, const std::string& what) override;

    // Every call by name ("SendSP", "SaveDeviceHistory", "CheckThreshold",
    // "CheckThresholdBool", "CheckAOReport", "DoBatchCheckThreshold",
    // "DeviceIoControl", "OpenPort", "SendData", "OnLineError"), in call order.
    std::vector<std::string> calls;
    std::vector<SendSpCall> sendSp;
    std::vector<std::vector<std::uint8_t>> history;
    std::vector<CheckThresholdCall> checkThresholds;
    std::vector<CheckBoolCall> checkBools;
    std::vector<AoReportCall> aoReports;
    // One entry per call, so a test can also check how values were grouped into batches.
    std::vector<std::vector<rule_value>> batches;
    std::vector<IoControlCall> ioControls;
    std::vector<std::vector<std::uint8_t>> sentFrames;
    std::vector<std::string> lineErrors;
    // Counted rather than listed, since OpenPort carries no argument besides the device.
    int openPorts = 0;

    // Returned by every DoBatchCheckThreshold call until a test changes it; Clear() leaves it
    // alone.
    unsigned char batchResult = 0;
    int ioControlResult = 0;
    // Called after a frame is recorded, outside the lock; may answer at once.
    std::function<void(SMDSPDevice&, const std::vector<std::uint8_t>&)> onSend;

    std::size_t CountOf(const std::string& call) const;
    void Clear();

private:
    // mutable because CountOf is const yet has to lock.
    mutable std::mutex mutex_;
};

}  // namespace kt9::testing
