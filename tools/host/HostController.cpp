/*
 * Answers the device's callbacks: reports and threshold checks become events in the sink, stamped
 * with the current cycle, while requests go to the serial port and records to the history. Port
 * and history are optional pointers that must outlive their use here. Failures in either are
 * counted and shown through ReportError, and the device learns of them from the return value.
 */
#include "tools/host/HostController.h"

#include "smd/SMDVDevice.h"
#include "tools/host/HistoryStore.h"
#include "tools/host/SerialPort.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kt9::host {

bool HostController::SendSP(SMDVDevice& /*device*/, int dataId, const unsigned char* /*data*/,
                            unsigned size, bool /*urgent*/) {
    sink_.SendSp(cycle_, dataId, size);
    return true;
}

bool HostController::SaveDeviceHistory(SMDVDevice& device, const unsigned char* data,
                                       unsigned size) {
    // Running without a history is a valid setup, so the device is told the record was handled and
    // no error is counted.
    if (history_ == nullptr) {
        return true;
    }
    try {
        history_->Save(device.DataId(), data, size);
        // The exception ends here: the device's code sees only true or false, and a failed save
        // does not stop the run by itself.
        return true;
    } catch (const std::runtime_error& error) {
        ReportError(error.what());
        return false;
    }
}

bool HostController::CheckThreshold(SMDVDevice& /*device*/, const std::string& signalId,
                                    const std::string& name, float value, int level) {
    sink_.CheckThreshold(cycle_, signalId, name, value, level);
    return true;
}

bool HostController::CheckThresholdBool(SMDVDevice& /*device*/, int level,
                                        const std::string& signalId, const std::string& signalId2,
                                        const std::string& name, const std::string& name2,
                                        bool active, unsigned short seq) {
    // The values must follow the field order of CheckBoolCall. Four neighbouring fields are
    // strings, so a swapped pair would still compile and show up only as wrong events.
    sink_.CheckBool(cycle_, CheckBoolCall{level, signalId, signalId2, name, name2, active, seq});
    return true;
}

bool HostController::CheckAOReport(SMDVDevice& /*device*/, const std::string& signalId,
                                   float value) {
    sink_.AoReport(cycle_, signalId, value);
    return true;
}

bool HostController::OpenPort(SMDSPDevice& /*device*/) {
    return port_ != nullptr;
}

int HostController::SendData(SMDSPDevice& /*device*/, const unsigned char* data, unsigned size,
                             EnumParity /*parity*/) {
    NoteActivity();
    // Without a port the send fails with -1 but counts no error, unlike a failed write below.
    if (port_ == nullptr) {
        return -1;
    }
    // A request starts a new exchange: a late answer to an earlier one must
    // not be taken for the answer to this one.
    port_->DiscardInput();
    if (!port_->WriteAll(data, size)) {
        ReportError("cannot write to " + port_->Path() + ": " + std::strerror(errno));
        return -1;
    }
    return static_cast<int>(size);
}

void HostController::OnLineError(SMDSPDevice& /*device*/, const std::string& what) {
    ReportError(what);
}

void HostController::ReportError(const std::string& what) {
    ++errors_;
    sink_.Error(cycle_, what);
}

}  // namespace kt9::host
