/*
 * Turns the calls a device makes on its controller into events for the sink, and holds its
 * outgoing frame until the line collects it. SendData stores the frame, TakeRequest hands it over,
 * and LineFailed closes an exchange that went wrong. Frequent reports reuse one event object,
 * while the rest are built anew by Emit. Errors pass through Report, which keeps the count and the
 * last message.
 */
#include "tools/host/events/HostController.h"

#include "smd/SPModbus.h"
#include "tools/host/history/HistoryStore.h"

#include <utility>
#include <variant>

namespace kt9::host {

void HostController::Emit(std::optional<int> cycle, EventBody body) const {
    sink_.Emit(Event{cycle, std::move(body), line_, unit_});
}

template <typename Body>
Body& HostController::NextReport() {
    report_.cycle = cycle_;
    // The body is rebuilt only when the type changes, so old values remain otherwise and the
    // caller must set every field. A sink that wants to keep the event has to copy it, as the next
    // report overwrites it.
    if (!std::holds_alternative<Body>(report_.body)) {
        report_.body.emplace<Body>();
    }
    return std::get<Body>(report_.body);
}

std::optional<std::vector<std::uint8_t>> HostController::TakeRequest() {
    // Leaves the slot empty, so a frame cannot be taken twice.
    return std::exchange(request_, std::nullopt);
}

void HostController::LineFailed(SPModbus& device, const ErrorEvent& error) {
    Report(error);
    // Set only around on_timeout, whose OnLineError call would otherwise count the same failure in
    // errors_ again.
    endingFailedExchange_ = true;
    device.on_timeout();
    endingFailedExchange_ = false;
}

void HostController::Report(ErrorEvent error) {
    ++errors_;
    // Copied before the move below empties the error.
    lastError_ = error.what;
    Emit(cycle_, std::move(error));
}

bool HostController::SendSP(SMDVDevice& /*device*/, int dataId, const unsigned char* /*data*/,
                            unsigned size, bool /*urgent*/) {
    ++records_;
    Emit(cycle_, SendSpEvent{dataId, size});
    return true;
}

bool HostController::SaveDeviceHistory(SMDVDevice& device, const unsigned char* data,
                                       unsigned size) {
    // Without a history attached, the record counts as saved.
    if (history_ == nullptr) {
        return true;
    }
    history_->Save(historyUnit_, device.DataId(), data, size);
    // A refused record counts as an error of the unit and makes the call return false.
    if (auto failure = history_->TakeFailure()) {
        Report(ErrorEvent{std::move(*failure), std::nullopt, std::nullopt, 0});
        return false;
    }
    return true;
}

bool HostController::CheckThreshold(SMDVDevice& /*device*/, const std::string& signalId,
                                    const std::string& name, float value, int level) {
    auto& report = NextReport<CheckThresholdEvent>();
    report.id = signalId;
    report.name = name;
    report.value = value;
    report.level = level;
    sink_.Emit(report_);
    return true;
}

bool HostController::CheckThresholdBool(SMDVDevice& /*device*/, int level,
                                        const std::string& signalId, const std::string& signalId2,
                                        const std::string& name, const std::string& name2,
                                        bool active, unsigned short seq) {
    auto& report = NextReport<CheckBoolEvent>();
    report.level = level;
    report.id = signalId;
    report.id2 = signalId2;
    report.name = name;
    report.name2 = name2;
    report.active = active;
    report.seq = seq;
    sink_.Emit(report_);
    return true;
}

bool HostController::CheckAOReport(SMDVDevice& /*device*/, const std::string& signalId,
                                   float value) {
    auto& report = NextReport<AoReportEvent>();
    report.id = signalId;
    report.value = value;
    sink_.Emit(report_);
    return true;
}

bool HostController::OpenPort(SMDSPDevice& /*device*/) {
    return true;
}

int HostController::SendData(SMDSPDevice& /*device*/, const unsigned char* data, unsigned size,
                             EnumParity /*parity*/) {
    // Copies the bytes, replacing any frame not yet taken. The full size is returned although
    // nothing has gone out yet.
    request_.emplace(data, data + size);
    return static_cast<int>(size);
}

void HostController::OnLineError(SMDSPDevice& /*device*/, const std::string& what) {
    if (!endingFailedExchange_) {
        Report(ErrorEvent{what, std::nullopt, std::nullopt, 0});
    }
}

}  // namespace kt9::host
