/*
 * Gives devices their default behaviour: some calls are forwarded to the controller with the
 * device as first argument, the rest return fixed neutral values. Init() or InitV() stores the
 * data id and the link upwards, to a controller or to a parent. The forwarding methods fetch the
 * controller anew through Controller() on every call and test it, so a missing one ends in -1,
 * false or 0 instead of a null dereference.
 */
#include "smd/SMDVDevice.h"

#include "smd/SMDController.h"

SMDVDevice::~SMDVDevice() = default;

// Without a controller outSize keeps the caller's value, so check the result before reading it.
int SMDVDevice::DeviceIoControl(int code, const void* in, int inLen, void* out, int outLen,
                                int& outSize) {
    if (auto controller = Controller()) {
        return controller->DeviceIoControl(*this, code, in, inLen, out, outLen, outSize);
    }
    return -1;
}

void SMDVDevice::Reset() {}

// Ties the device to a parent rather than a controller; controller_ is left as it was.
bool SMDVDevice::InitV(SMDVDevice* parent, unsigned dataId, const Json::Value& /*config*/) {
    parent_ = parent;
    dataId_ = dataId;
    return true;
}

// The controller is held weakly, so a device does not keep its controller alive.
bool SMDVDevice::Init(std::weak_ptr<SMDController> controller, unsigned dataId,
                      const Json::Value& /*config*/) {
    controller_ = std::move(controller);
    dataId_ = dataId;
    return true;
}

// Accepts whatever it is given without reading it.
bool SMDVDevice::InitSetting(const Json::Value& /*settings*/) {
    return true;
}

// An exact, case-sensitive comparison.
bool SMDVDevice::IsSupportDevice(const std::string& deviceType) const {
    return deviceType == deviceType_;
}

std::shared_ptr<SMDVDevice> SMDVDevice::GetChildVDevice(unsigned /*index*/) {
    return {};
}

std::vector<std::shared_ptr<SMDVDevice>> SMDVDevice::GetAllChildVDevices() {
    return {};
}

bool SMDVDevice::SendSP(int dataId, const unsigned char* data, unsigned size, bool urgent) {
    auto controller = Controller();
    return controller && controller->SendSP(*this, dataId, data, size, urgent);
}

int SMDVDevice::SendDelayData(int /*delayMs*/) {
    return 0;
}

int SMDVDevice::SendDoData(int /*channel*/, char /*value*/) {
    return -1;
}

int SMDVDevice::ReadDi(int /*channel*/) {
    return -1;
}

// Unlike the -1 of ReadDi(), this default cannot be told from a real reading of zero.
float SMDVDevice::ReadAi(int /*channel*/) {
    return 0.0F;
}

float SMDVDevice::Get_SP_Value(unsigned /*index*/, const std::string& /*name*/) {
    return 0.0F;
}

bool SMDVDevice::SaveDeviceHistory(const unsigned char* data, unsigned size) {
    auto controller = Controller();
    return controller && controller->SaveDeviceHistory(*this, data, size);
}

// The value is recorded in ruleValues_ before the controller is looked up, so it is kept even when
// there is none and the result is false.
bool SMDVDevice::CheckThreshold(const std::string& signalId, const std::string& name,
                                const float& value, int level) {
    ruleValues_.push_back(rule_value{signalId, name, value, level});
    auto controller = Controller();
    return controller && controller->CheckThreshold(*this, signalId, name, value, level);
}

bool SMDVDevice::CheckThresholdBool(int level, const std::string& signalId,
                                    const std::string& signalId2, const std::string& name,
                                    const std::string& name2, bool active, unsigned short seq) {
    auto controller = Controller();
    return controller && controller->CheckThresholdBool(*this, level, signalId, signalId2, name,
                                                        name2, active, seq);
}

bool SMDVDevice::CheckAOReport(const std::string& signalId, float value) {
    auto controller = Controller();
    return controller && controller->CheckAOReport(*this, signalId, value);
}

// With no controller the result is 0, the same as when the controller itself returns 0.
std::uint8_t SMDVDevice::DoBatchCheckThreshold(const std::vector<rule_value>& values) {
    auto controller = Controller();
    return controller ? controller->DoBatchCheckThreshold(*this, values) : 0;
}
