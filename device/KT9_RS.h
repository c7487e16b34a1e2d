#pragma once

#include "device/UniDataDevice.h"
#include "record/KT9_RS_Data.h"
#include "smd/SPModbus.h"

#include <atomic>

using KT9_RS_Base = UniDataDevice<KT9_RS_Data_t, SPModbus, 5156>;
extern template class UniDataDevice<KT9_RS_Data_t, SPModbus, 5156>;

// The precision air-conditioning unit on Modbus RTU.
//
// Where the overrides live: construction, InitSetting, RefreshStatus and
// process_payload in device/KT9_RS.cpp; Get_Value and DeviceIoControl in
// present/Requests.cpp; GenJsonData in present/Snapshot.cpp;
// RunCheckThreshold in alarm/BuiltinAlarms.cpp. The shared template's
// members are in device/UniDataDevice.cpp.
class KT9_RS : public KT9_RS_Base {
public:
    KT9_RS();
    ~KT9_RS() override;

    float Get_Value(unsigned index, const std::string& name) const override;
    int DeviceIoControl(int code, const void* in, int inLen, void* out, int outLen,
                        int& outSize) override;
    bool InitSetting(const Json::Value& settings) override;
    int RefreshStatus() override;
    int process_payload(tab_type regs, unsigned count) override;
    void RunCheckThreshold() override;
    void GenJsonData() override;

protected:
    // Outcome of the last register write: -1 none or pending, 1 echoed as
    // sent, 3 echo mismatch. Written by the request path and the poll path.
    std::atomic<int> ctrlResult_{-1};
    // What the write echo must carry: the value (206) or the register count (210).
    std::atomic<int> ctrlExpect_{-1};
};
