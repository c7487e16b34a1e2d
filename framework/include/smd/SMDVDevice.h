/*
 * Ties the host's device interface to a controller that is held only through a weak pointer, so a
 * device never keeps its host alive. Init receives that controller, and Controller() locks it
 * again for each use. The protected members hold what a round gathers and what settings put in
 * place, for derived devices to read and write directly.
 */
#pragma once

#include "smd/VDeviceInterface.h"
#include "smd/rule_value.h"

#include <json/value.h>
#include <boost/date_time/posix_time/ptime.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class SMDController;

// A virtual device: what a device hands to the host (records, history,
// threshold checks, analog reports) goes through here to its SMDController.
class SMDVDevice : public VDeviceInterface {
public:
    // Analog change report setting of one signal id; the field order is part
    // of the host's stored format.
    struct BAOSetting {
        // The three kinds of report are switched separately and start off, so a default entry asks
        // for none of them.
        bool absEnabled = false;
        float absDelta = 0.0F;
        bool pctEnabled = false;
        float pctDelta = 0.0F;
        bool periodEnabled = false;
        float periodMinutes = 0.0F;
        std::uint32_t lastTime = 0;
        float lastValue = 0.0F;
    };

    SMDVDevice() = default;
    ~SMDVDevice() override;

    int DeviceIoControl(int code, const void* in, int inLen, void* out, int outLen,
                        int& outSize) override;

    virtual void Reset();
    virtual bool InitV(SMDVDevice* parent, unsigned dataId, const Json::Value& config);
    virtual bool Init(std::weak_ptr<SMDController> controller, unsigned dataId,
                      const Json::Value& config);
    virtual bool InitSetting(const Json::Value& settings);
    virtual bool IsSupportDevice(const std::string& deviceType) const;
    virtual std::shared_ptr<SMDVDevice> GetChildVDevice(unsigned index);
    virtual std::vector<std::shared_ptr<SMDVDevice>> GetAllChildVDevices();
    virtual bool SendSP(int dataId, const unsigned char* data, unsigned size, bool urgent);
    virtual int SendDelayData(int delayMs);
    virtual int SendDoData(int channel, char value);
    virtual int ReadDi(int channel);
    virtual float ReadAi(int channel);
    virtual float Get_SP_Value(unsigned index, const std::string& name);

    // Not virtual, unlike the calls above: a host changes what these do by overriding the
    // SMDController method of the same name.
    bool SaveDeviceHistory(const unsigned char* data, unsigned size);
    bool CheckThreshold(const std::string& signalId, const std::string& name, const float& value,
                        int level);
    bool CheckThresholdBool(int level, const std::string& signalId, const std::string& signalId2,
                            const std::string& name, const std::string& name2, bool active,
                            unsigned short seq);
    bool CheckAOReport(const std::string& signalId, float value);
    std::uint8_t DoBatchCheckThreshold(const std::vector<rule_value>& values);

protected:
    // Null before a controller is set and after it is gone, so test the result. Holding it keeps
    // the controller alive for that long.
    std::shared_ptr<SMDController> Controller() const { return controller_.lock(); }

    std::weak_ptr<SMDController> controller_;
    // Not owned, and nothing here tells when the parent is destroyed.
    SMDVDevice* parent_ = nullptr;

    boost::posix_time::ptime lastUpdate_;
    bool dataReady_ = false;
    std::vector<rule_value> ruleValues_;
    std::uint16_t checkSeq_ = 0;
    std::uint8_t thresholdFlag_ = 0;
    // SPModbus::InitSetting writes straight into this map and the two below, even when other
    // settings in the same object are bad.
    std::map<std::string, BAOSetting> aoSettings_;
    std::map<std::string, int> levelMap_;
    std::map<std::string, float> valueMap_;
};
