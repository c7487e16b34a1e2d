#pragma once

#include "smd/EnumParity.h"
#include "smd/SMDVDevice.h"

#include <atomic>
#include <cstdint>
#include <string>

// A device on a serial line. The line itself belongs to the host
// (SMDController): bytes leave through SendData and arrive through process().
class SMDSPDevice : public SMDVDevice {
public:
    // Direction control of an RS-485 adapter, done by the port's driver.
    enum class Rs485Mode { Off, RtsOnSend, RtsAfterSend };
    struct Rs485Settings {
        Rs485Mode mode = Rs485Mode::Off;
        int delayBeforeMs = 0;
        int delayAfterMs = 0;
    };

    // Serial line as the framework's settings describe it.
    struct LineSettings {
        std::string port;
        int baudRate = 9600;
        EnumParity parity = PARITY_NONE;
        int dataBits = 8;
        int stopBits = 1;
        int responseTimeoutMs = 1000;
        int retries = 0;    // tries beyond the first for each request
        bool echo = false;  // the adapter echoes what is sent: drop it
        Rs485Settings rs485;
    };

    SMDSPDevice() = default;
    ~SMDSPDevice() override;

    void Reset() override;
    bool Init(std::weak_ptr<SMDController> controller, unsigned dataId,
              const Json::Value& config) override;

    virtual int RefreshStatus();
    virtual int process(unsigned char* data, unsigned size) = 0;
    virtual bool IsProcessing();
    virtual bool IsStalled();
    virtual int SendData(const unsigned char* data, unsigned size);
    virtual int SendParityData(const unsigned char* data, unsigned size, EnumParity parity);
    virtual bool OpenPort();
    virtual bool ClosePort();

    LineSettings Line() const;

protected:
    // True from a request until its answer is complete or has failed.
    std::atomic<bool> awaitingAnswer_{false};
    // Consecutive exchanges that failed; the host may treat the device as stalled.
    std::atomic<int> failedExchanges_{0};

    std::string port_;
    int baudRate_ = 9600;
    EnumParity parity_ = PARITY_NONE;
    int dataBits_ = 8;
    int stopBits_ = 1;
    int responseTimeoutMs_ = 1000;
    int retries_ = 0;
    bool echo_ = false;
    Rs485Settings rs485_;
    std::uint8_t optionFlag_ = 0;
};
