/*
 * Passes a device's sends and port calls to its controller, handing over the device itself as the
 * first argument. With no controller, sends give -1 and port calls false. IsProcessing() and
 * IsStalled() just report state that the exchange code in SPModbus keeps up to date.
 */
#include "smd/SMDSPDevice.h"

#include "smd/SMDController.h"

SMDSPDevice::~SMDSPDevice() = default;

// Ends the wait only: failedExchanges_ stays, so a stalled device still counts as stalled
// afterwards.
void SMDSPDevice::Reset() {
    awaitingAnswer_ = false;
}

bool SMDSPDevice::Init(std::weak_ptr<SMDController> controller, unsigned dataId,
                       const Json::Value& config) {
    return SMDVDevice::Init(std::move(controller), dataId, config);
}

int SMDSPDevice::RefreshStatus() {
    return 0;
}

bool SMDSPDevice::IsProcessing() {
    return awaitingAnswer_;
}

// SPModbus adds one per failed exchange and zeroes the count on a good answer, so this means three
// failures in a row.
bool SMDSPDevice::IsStalled() {
    return failedExchanges_ >= 3;
}

int SMDSPDevice::SendData(const unsigned char* data, unsigned size) {
    return SendParityData(data, size, parity_);
}

int SMDSPDevice::SendParityData(const unsigned char* data, unsigned size, EnumParity parity) {
    auto controller = Controller();
    return controller ? controller->SendData(*this, data, size, parity) : -1;
}

bool SMDSPDevice::OpenPort() {
    auto controller = Controller();
    return controller && controller->OpenPort(*this);
}

bool SMDSPDevice::ClosePort() {
    auto controller = Controller();
    return controller && controller->ClosePort(*this);
}

// The values go in by position, so their order must follow LineSettings; two swapped numbers could
// still compile.
SMDSPDevice::LineSettings SMDSPDevice::Line() const {
    return LineSettings{port_,    baudRate_, parity_, dataBits_, stopBits_, responseTimeoutMs_,
                        retries_, echo_,     rs485_};
}
