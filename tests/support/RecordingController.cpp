/*
 * Answers a device's host calls by recording them and returning a fixed or preset result. Each
 * call takes the mutex and appends its name to calls, while its arguments go to a list for that
 * kind of call, so calls gives the order across kinds and the lists give the details. SendData
 * goes further: it hands the frame to onSend, through which a test can feed an answer back into
 * the device.
 */
#include "tests/support/RecordingController.h"

#include <algorithm>

namespace kt9::testing {

bool RecordingController::SendSP(SMDVDevice& /*device*/, int dataId, const unsigned char* data,
                                 unsigned size, bool urgent) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.emplace_back("SendSP");
    // Copying the bytes keeps the record valid after the device reuses or frees its buffer.
    sendSp.push_back({dataId, std::vector<std::uint8_t>(data, data + size), urgent});
    return true;
}

bool RecordingController::SaveDeviceHistory(SMDVDevice& /*device*/, const unsigned char* data,
                                            unsigned size) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.emplace_back("SaveDeviceHistory");
    history.emplace_back(data, data + size);
    return true;
}

bool RecordingController::CheckThreshold(SMDVDevice& /*device*/, const std::string& signalId,
                                         const std::string& name, float value, int level) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.emplace_back("CheckThreshold");
    checkThresholds.push_back({signalId, name, value, level});
    return true;
}

bool RecordingController::CheckThresholdBool(SMDVDevice& /*device*/, int level,
                                             const std::string& signalId,
                                             const std::string& signalId2, const std::string& name,
                                             const std::string& name2, bool active,
                                             unsigned short seq) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.emplace_back("CheckThresholdBool");
    checkBools.push_back({level, signalId, signalId2, name, name2, active, seq});
    return true;
}

bool RecordingController::CheckAOReport(SMDVDevice& /*device*/, const std::string& signalId,
                                        float value) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.emplace_back("CheckAOReport");
    aoReports.push_back({signalId, value});
    return true;
}

unsigned char RecordingController::DoBatchCheckThreshold(SMDVDevice& /*device*/,
                                                         const std::vector<rule_value>& values) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.emplace_back("DoBatchCheckThreshold");
    batches.push_back(values);
    return batchResult;
}

int RecordingController::DeviceIoControl(SMDVDevice& /*device*/, int code, const void* in,
                                         int inLen, void* /*out*/, int outLen, int& /*outSize*/) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.emplace_back("DeviceIoControl");
    const auto* bytes = static_cast<const std::uint8_t*>(in);
    std::vector<std::uint8_t> input;
    // A call without input is stored with an empty vector. The output buffer and outSize stay as
    // the caller set them, whatever ioControlResult says.
    if (bytes != nullptr && inLen > 0) {
        input.assign(bytes, bytes + inLen);
    }
    ioControls.push_back({code, std::move(input), outLen});
    return ioControlResult;
}

bool RecordingController::OpenPort(SMDSPDevice& /*device*/) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.emplace_back("OpenPort");
    ++openPorts;
    return true;
}

int RecordingController::SendData(SMDSPDevice& device, const unsigned char* data, unsigned size,
                                  EnumParity /*parity*/) {
    std::vector<std::uint8_t> frame(data, data + size);
    // The callback is copied under the lock but called after its release. An answer passed to the
    // device may make it call this controller again, and one thread cannot lock a std::mutex
    // twice.
    std::function<void(SMDSPDevice&, const std::vector<std::uint8_t>&)> answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls.emplace_back("SendData");
        // Recorded before the callback runs, so the request stands ahead of any call its answer
        // causes.
        sentFrames.push_back(frame);
        answer = onSend;
    }
    if (answer) {
        answer(device, frame);
    }
    // Reports the whole frame as sent, even when no callback is set.
    return static_cast<int>(size);
}

void RecordingController::OnLineError(SMDSPDevice& /*device*/, const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.emplace_back("OnLineError");
    lineErrors.push_back(what);
}

std::size_t RecordingController::CountOf(const std::string& call) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Compares whole names, so "CheckThreshold" does not count "CheckThresholdBool".
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

void RecordingController::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Drops what was recorded but keeps onSend, batchResult and ioControlResult, so a test can
    // clear between phases without setting its answers again.
    calls.clear();
    sendSp.clear();
    history.clear();
    checkThresholds.clear();
    checkBools.clear();
    aoReports.clear();
    batches.clear();
    ioControls.clear();
    sentFrames.clear();
    lineErrors.clear();
    openPorts = 0;
}

}  // namespace kt9::testing
