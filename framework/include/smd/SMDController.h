#pragma once

#include "smd/EnumParity.h"
#include "smd/rule_value.h"

#include <string>
#include <vector>

class SMDVDevice;
class SMDSPDevice;

// The host side of the framework. Everything a device hands to the host
// arrives here; the defaults accept and ignore it. A host (or a test) derives
// from it and overrides what it wants to see.
class SMDController {
public:
    SMDController() = default;
    SMDController(const SMDController&) = delete;
    SMDController& operator=(const SMDController&) = delete;
    virtual ~SMDController();

    virtual bool SendSP(SMDVDevice& device, int dataId, const unsigned char* data, unsigned size,
                        bool urgent);
    virtual bool SaveDeviceHistory(SMDVDevice& device, const unsigned char* data, unsigned size);
    virtual bool CheckThreshold(SMDVDevice& device, const std::string& signalId,
                                const std::string& name, float value, int level);
    virtual bool CheckThresholdBool(SMDVDevice& device, int level, const std::string& signalId,
                                    const std::string& signalId2, const std::string& name,
                                    const std::string& name2, bool active, unsigned short seq);
    virtual bool CheckAOReport(SMDVDevice& device, const std::string& signalId, float value);
    // Result bits are OR-ed into the device's threshold flag.
    virtual unsigned char DoBatchCheckThreshold(SMDVDevice& device,
                                                const std::vector<rule_value>& values);
    // Requests the device hands on to the framework.
    virtual int DeviceIoControl(SMDVDevice& device, int code, const void* in, int inLen, void* out,
                                int outLen, int& outSize);

    // The serial line.
    virtual bool OpenPort(SMDSPDevice& device);
    virtual bool ClosePort(SMDSPDevice& device);
    virtual int SendData(SMDSPDevice& device, const unsigned char* data, unsigned size,
                         EnumParity parity);
    // An exchange failed (bad answer, exception answer or time-out).
    virtual void OnLineError(SMDSPDevice& device, const std::string& what);
};
