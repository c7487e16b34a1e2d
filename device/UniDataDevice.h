#pragma once

#include "config/ThresholdFields.h"
#include "present/SortedMembers.h"

#include <json/value.h>
#include <boost/date_time/posix_time/ptime.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

// Everything a polled device with one packed record shares: the record, the
// reporting mode, the signal maps and thresholds, the JSON snapshot, round
// completion, settings loading and alarm evaluation.
//
// Data: the packed record (with `dataId` and `timeStamp` fields);
// Protocol: the framework class the device derives from;
// SpDataId: the data id under which the record is sent to the host.
//
// Member definitions live in device/UniDataDevice.cpp, in this order, beside
// the template's one explicit instantiation.
template <typename Data, typename Protocol, int SpDataId>
class UniDataDevice : public Protocol {
public:
    // signalId, threshold, recoverValue, raised, level
    using ThresholdEntry = std::tuple<std::string, float, float, bool, int>;
    using ThresholdMap = std::map<std::string, ThresholdEntry>;
    using AnalogSignalMap = std::map<std::string, std::pair<std::string, std::string>>;

    // One configured limit: its settings fields and the map it fills.
    struct ThresholdLimit : kt9::ThresholdFields {
        ThresholdMap UniDataDevice::*thresholds;
    };

    static constexpr int kSpDataId = SpDataId;

    UniDataDevice();
    ~UniDataDevice() override;

    using Protocol::LoadFromCache;
    bool LoadFromCache(const unsigned char* data, int size) override;
    void RoundDone() override;
    bool InitSetting(const Json::Value& settings) override;

    virtual void RunCheckThreshold();
    virtual void GenJsonData();

    // Decides and makes the analog change report of one signal.
    bool CheckAOReport(const std::string& altId, const std::string& signalId, float value);

protected:
    // The four limits in load and evaluation order.
    static const std::array<ThresholdLimit, 4> kThresholdLimits;

    void LoadSignalMapFile(const std::string& path);
    void LoadThresholds(const Json::Value& settings);
    void LoadThresholdIds(const Json::Value& settings);
    void InitThresholdEntry(const Json::Value& item, const std::string& name, const std::string& id,
                            const char* valueKey, const char* recoverKey, const char* levelKey,
                            const char* suffix, ThresholdMap& thresholds);
    void CheckSignalThresholdMap(ThresholdMap& thresholds, bool upper);
    // Step 8 of RoundDone: the mode's analog pass or threshold evaluation.
    void RunReportingPass();

    Data data_;
    int b_mode_ = 1;
    std::map<std::string, std::string> nmSignalIdMap_;
    std::map<std::string, std::string> signalNameMap_;
    std::map<std::string, std::string> alarmSignalIdMap_;
    ThresholdMap upThresholds_;
    ThresholdMap up2Thresholds_;
    ThresholdMap lowThresholds_;
    ThresholdMap low2Thresholds_;
    boost::posix_time::ptime jsonStamp_;
    // Guards jsonData_, jsonStamp_ and the record against a snapshot rebuild.
    // Not recursive: never call GenJsonData() while holding it.
    mutable std::mutex mutex_;
    Json::Value jsonData_;
    AnalogSignalMap analogSignalMap_;
    // Rounds completed, and the round the snapshot was built from: the stamp
    // has whole seconds, and two rounds within one second must both rebuild.
    std::uint32_t completedRounds_ = 0;
    std::uint32_t jsonRound_ = 0;
    // Guards dataReady_ and lastUpdate_ for Get_Value, which must answer even
    // from inside a report made under mutex_. Their writers hold mutex_ too,
    // so a snapshot rebuild reads them under mutex_ alone. Never held across
    // a call out.
    mutable std::mutex stampMutex_;
    // The poll cycle fills this working copy block by block; the completion
    // that follows publishes its register words to data_ together with the
    // new stamp, so that data_ only ever holds whole rounds. Poll path only.
    Data cycleData_;
    bool cycleComplete_ = false;
};
