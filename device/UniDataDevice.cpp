// Member definitions of the shared device template, in the order of
// UniDataDevice.h, and its one explicit instantiation at the end.
#include "device/UniDataDevice.h"

#include "alarm/AnalogReportRule.h"
#include "alarm/NumberText.h"
#include "alarm/ThresholdRule.h"
#include "config/SettingsFields.h"
#include "config/SettingsText.h"
#include "config/SignalMapCandidates.h"
#include "config/SignalMapFile.h"
#include "device/Clock.h"
#include "device/DiagnosticLine.h"
#include "device/KT9_RS.h"
#include "present/SortedMembers.h"
#include "smd/get_ttime.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

// ---- Construction ----

template <typename Data, typename Protocol, int SpDataId>
UniDataDevice<Data, Protocol, SpDataId>::UniDataDevice() : data_{}, cycleData_{} {}

template <typename Data, typename Protocol, int SpDataId>
UniDataDevice<Data, Protocol, SpDataId>::~UniDataDevice() = default;

// ---- Round completion and cache reload ----

template <typename Data, typename Protocol, int SpDataId>
bool UniDataDevice<Data, Protocol, SpDataId>::LoadFromCache(const unsigned char* data, int size) {
    // The copy below replaces the whole record, data id and stamp included, so a block of another
    // size is refused before data_ is touched.
    if (data == nullptr || size != static_cast<int>(sizeof(Data))) {
        return false;
    }
    {
        // mutex_ is taken before stampMutex_, as in RoundDone(); the reverse order in one place
        // could deadlock. The block ends before RoundDone(), which takes both again.
        std::lock_guard<std::mutex> lock(mutex_);
        std::lock_guard<std::mutex> stampLock(stampMutex_);
        std::memcpy(&data_, data, sizeof(Data));
        this->dataReady_ = true;
    }
    // With cycleComplete_ false, RoundDone() keeps the words just loaded and renews only the
    // stamp; the record is then sent, checked and saved like a polled one.
    this->RoundDone();
    return true;
}

// Publishes words and stamp under the locks, then sends the record, runs the device's own checks
// and the mode's reporting pass, and puts the collected rule values through one batch check before
// the history is saved.
template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::RoundDone() {
    {
        // A snapshot rebuild sees the new words and the new stamp together or
        // neither. The locks cover these writes only, never the calls out below.
        std::lock_guard<std::mutex> lock(mutex_);
        std::lock_guard<std::mutex> stampLock(stampMutex_);
        // Reads and clears the flag together, so that a later call without a finished poll cycle,
        // such as a cache reload, does not copy old working words over data_.
        const bool publishCycle = std::exchange(cycleComplete_, false);
        if (!this->dataReady_) {
            this->dataReady_ = true;
        }
        this->lastUpdate_ = kt9::clock::LocalNow();
        ++completedRounds_;
        auto* record = reinterpret_cast<unsigned char*>(&data_);
        if (publishCycle) {
            // The register words: everything between the data id and the stamp.
            constexpr std::size_t first = sizeof(data_.dataId);
            // Relies on dataId being the first field and on the words lying between it and
            // timeStamp. The id set by InitSetting() is left alone, and the stamp follows
            // separately.
            std::memcpy(record + first, reinterpret_cast<const unsigned char*>(&cycleData_) + first,
                        offsetof(Data, timeStamp) - first);
        }
        const ttime_t stamp = get_ttime(this->lastUpdate_);
        // Copied as bytes because the record is packed and its stamp may not be aligned for a
        // direct access.
        std::memcpy(record + offsetof(Data, timeStamp), &stamp, sizeof(data_.timeStamp));
    }
    const auto* record = reinterpret_cast<const unsigned char*>(&data_);
    this->SendSP(SpDataId, record, sizeof(Data), false);
    this->Reset();
    this->thresholdFlag_ = 0;
    this->checkSeq_ = 1;
    this->RunCheckThreshold();
    RunReportingPass();
    kt9::DiagnosticLine("rvSize is ", this->ruleValues_.size());
    // Joined with OR, so that flags set by the checks earlier in this round are kept.
    this->thresholdFlag_ |= this->DoBatchCheckThreshold(this->ruleValues_);
    this->SaveDeviceHistory(record, sizeof(Data));
    // Emptied only after the batch check has used it, so that the next round does not judge these
    // values again.
    this->ruleValues_.clear();
}

// ---- Settings handed over by the host ----

template <typename Data, typename Protocol, int SpDataId>
bool UniDataDevice<Data, Protocol, SpDataId>::InitSetting(const Json::Value& settings) {
    data_.dataId = this->DataId();

    // Without a usable "b_mode" the member keeps its value, initially 1, so the signal map mode is
    // the default.
    if (const std::optional<int> mode = kt9::ModeSetting(settings)) {
        b_mode_ = *mode;
        // The record is packed and DiagnosticLine takes references, so the log gets an aligned
        // copy.
        const std::uint32_t dataId = data_.dataId;
        kt9::DiagnosticLine("InitSetting ", dataId, " b_mode_:", b_mode_);
    }

    switch (b_mode_) {
        case 1: {
            const std::string path = kt9::FindSignalMapFile(this->DataId(), this->DeviceType());
            if (path.empty()) {
                kt9::DiagnosticLine("data_id:", this->DataId(), " model:", this->DeviceType(),
                                    " b ini not found");
            }
            kt9::DiagnosticLine("parse ini/yaml filename:", path);
            // Without a file the mode stays 1 and loading goes on with the maps as they are. An
            // error from the reader, in contrast, leaves InitSetting() before the protocol's own
            // settings are read.
            if (!path.empty()) {
                LoadSignalMapFile(path);
            }
            break;
        }
        // Mode 3 only loads ids and names; RunReportingPass() has no branch for it.
        case 3: LoadThresholdIds(settings); break;
        case 5: LoadThresholds(settings); break;
        default: break;
    }
    return Protocol::InitSetting(settings);
}

// ---- Defaults that the device class replaces ----

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::RunCheckThreshold() {}

// An override has to take mutex_ itself, since RunReportingPass() calls it without holding the
// lock.
template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::GenJsonData() {}

// ---- Analog change report ----

template <typename Data, typename Protocol, int SpDataId>
bool UniDataDevice<Data, Protocol, SpDataId>::CheckAOReport(const std::string& altId,
                                                            const std::string& signalId,
                                                            float value) {
    auto& settings = this->aoSettings_;
    if (settings.empty()) {
        return false;
    }
    // A setting under the signal's own id wins over one under altId; a signal with neither is not
    // reported.
    auto own = settings.find(signalId);
    if (own == settings.end()) {
        const auto alternative = settings.find(altId);
        if (alternative == settings.end()) {
            return false;
        }
        // Copied once: later changes of the alternative entry no longer apply.
        own = settings.emplace(signalId, alternative->second).first;
    }
    // A reference into the map: the last value and time are kept per signal, even when several
    // signals started from the same alternative entry.
    SMDVDevice::BAOSetting& setting = own->second;
    if (!kt9::AoReportDue(setting, value, static_cast<std::int64_t>(kt9::clock::Now()))) {
        return false;
    }
    // Updated only when a report is made, so the next decision sees the last reported value, not
    // the last measured one.
    setting.lastValue = value;
    setting.lastTime = static_cast<std::uint32_t>(kt9::clock::Now());
    // The three-parameter overload in this class hides the framework's two-parameter one, so the
    // call has to be qualified.
    this->Protocol::CheckAOReport(signalId, value);
    return true;
}

// ---- Threshold and signal map settings ----

template <typename Data, typename Protocol, int SpDataId>
const std::array<typename UniDataDevice<Data, Protocol, SpDataId>::ThresholdLimit, 4>
    UniDataDevice<Data, Protocol, SpDataId>::kThresholdLimits{{
        {kt9::kThresholdFields[0], &UniDataDevice::upThresholds_},
        {kt9::kThresholdFields[1], &UniDataDevice::up2Thresholds_},
        {kt9::kThresholdFields[2], &UniDataDevice::lowThresholds_},
        {kt9::kThresholdFields[3], &UniDataDevice::low2Thresholds_},
    }};

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::LoadSignalMapFile(const std::string& path) {
    // The maps are not cleared first: keys from an earlier load stay unless the file names them
    // again, and the log below lists them too.
    kt9::ReadSignalMapFile(path, analogSignalMap_, alarmSignalIdMap_);
    kt9::DiagnosticLine("AI ", this->DataId());
    for (const auto& [key, ids] : analogSignalMap_) {
        kt9::DiagnosticLine("first:", key, " second:", ids.first, " name:", ids.second);
    }
}

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::LoadThresholds(const Json::Value& settings) {
    // Cleared before the settings are examined, so an absent or non-object "thresholdSetting"
    // leaves no old limits in force. The raised states of the old entries go with them.
    for (const ThresholdLimit& limit : kThresholdLimits) {
        (this->*limit.thresholds).clear();
    }
    const Json::Value& items = settings["thresholdSetting"];
    if (!items.isObject()) {
        return;
    }
    for (const Json::Value& item : items) {
        if (!item.isObject()) {
            continue;
        }
        const auto idAndName = kt9::ItemIdAndName(item);
        if (!idAndName) {
            continue;
        }
        const auto& [id, name] = *idAndName;
        // Each limit is judged by its own three fields, so one item may fill from none to four of
        // the maps.
        for (const ThresholdLimit& limit : kThresholdLimits) {
            InitThresholdEntry(item, name, id, limit.valueKey, limit.recoverKey, limit.levelKey,
                               limit.suffix, this->*limit.thresholds);
        }
    }
}

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::LoadThresholdIds(const Json::Value& settings) {
    kt9::DiagnosticLine("here 1");
    const Json::Value& items = settings["thresholdSetting"];
    if (items.isNull()) {
        return;
    }
    kt9::DiagnosticLine("here 2");
    // A text, number or boolean has no members; an array fails at the member access.
    for (auto member = items.begin(); member != items.end(); ++member) {
        const std::string key = member.name();
        kt9::DiagnosticLine("here ", key);
        const Json::Value& item = items[key];
        // jsoncpp's member lookup throws on a text or number, so such items must be skipped before
        // the lookups below.
        if (!item.isObject()) {
            continue;
        }
        if (!item["SignalName"].isNull()) {
            signalNameMap_[key] = item["SignalName"].asString();
        }
        std::string alarmId;
        // Each part ends in a semicolon even when it is missing, which keeps the positions fixed:
        // NMAlarmID 12 and SignalNumber 7 without an ID give "12;;7;".
        for (const char* part : {"NMAlarmID", "ID", "SignalNumber"}) {
            if (item[part].isNull()) {
                kt9::DiagnosticLine(this->DataId(), ' ', part, " is missing");
            } else {
                alarmId += item[part].asString();
            }
            alarmId += ';';
        }
        kt9::DiagnosticLine("alarm:", key, ':', alarmId, " level:", this->levelMap_[key],
                            " value:", this->valueMap_[key]);
        // Replaces the text of a known key; keys that new settings no longer contain stay, as this
        // map is not cleared here.
        nmSignalIdMap_[key] = alarmId;
    }
}

// The parameter list is the one the device's interface has always had.
// NOLINTBEGIN(bugprone-easily-swappable-parameters)
template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::InitThresholdEntry(
    const Json::Value& item, const std::string& name, const std::string& id, const char* valueKey,
    const char* recoverKey, const char* levelKey, const char* suffix, ThresholdMap& thresholds) {
    // NOLINTEND(bugprone-easily-swappable-parameters)
    const auto texts = kt9::LimitTexts(item, valueKey, recoverKey, levelKey);
    if (!texts) {
        return;
    }
    const auto& [valueText, recoverText, levelText] = *texts;
    // ID "1001" with UpValue "30", recover "28" and level "2" becomes {"1001001", 30, 28, false,
    // 2}. The key is the name, not the id, so a later item of the same name replaces the entry.
    thresholds[name] =
        ThresholdEntry{id + suffix, kt9::DecimalFloat(valueText), kt9::DecimalFloat(recoverText),
                       false, kt9::DecimalInt(levelText)};
}

// ---- Configured thresholds ----

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::CheckSignalThresholdMap(ThresholdMap& thresholds,
                                                                      bool upper) {
    // The snapshot is only read here; a name the walk misses is still looked up.
    const Json::Value& snapshot = jsonData_;
    const auto check = [this, upper, &snapshot](auto& thresholdEntry, const Json::Value* found) {
        auto& [name, entry] = thresholdEntry;
        // find() returns null for an absent name and adds nothing to the snapshot.
        const Json::Value* member =
            found != nullptr ? found : snapshot.find(name.data(), name.data() + name.size());
        // A missing or non-numeric member makes no report and leaves the raised state as it was.
        if (member == nullptr || !member->isNumeric()) {
            return;
        }
        const float value = member->asFloat();
        auto& [signalId, threshold, recoverValue, raised, level] = entry;
        // raised refers into the map entry, so this result is the starting state of the next
        // round's decision.
        raised = kt9::NextRaised(raised, upper, value, threshold, recoverValue);
        const std::string alarmText =
            raised ? kt9::ThresholdAlarmText(upper, value, threshold) : std::string();
        // Called in both states and not just on a change; a signal that is not raised passes an
        // empty alarm text.
        this->CheckThresholdBool(level, name, signalId, kt9::NumberText(value), alarmText, raised,
                                 1);
    };
    // The sorted walk needs an object. On a null snapshot find() yields nothing, so the entries
    // below keep their state.
    if (snapshot.isObject()) {
        kt9::ForSortedMembers(snapshot, thresholds.begin(), thresholds.end(), kt9::KeyOfEntry{},
                              check);
    } else {
        for (auto& entry : thresholds) {
            check(entry, nullptr);
        }
    }
}

// ---- Reporting pass ----

template <typename Data, typename Protocol, int SpDataId>
void UniDataDevice<Data, Protocol, SpDataId>::RunReportingPass() {
    switch (b_mode_) {
        case 1: {
            // GenJsonData() takes mutex_ itself; it is not recursive.
            this->GenJsonData();
            // Held for the whole walk, so that no rebuild replaces jsonData_ while members are
            // referenced; the checks and reports made inside run under the lock.
            std::lock_guard<std::mutex> lock(mutex_);
            const auto check = [this](const auto& entry, const Json::Value* found) {
                const auto& [key, ids] = entry;
                // operator[] on purpose: a mapped key the snapshot lacks shows as null.
                const Json::Value& member = found != nullptr ? *found : jsonData_[key];
                // Booleans count here as well: asFloat() turns true into 1 and false into 0.
                if (!member.isNumeric() && !member.isBool()) {
                    return;
                }
                const float value = member.asFloat();
                const std::string altId = kt9::AlternativeId(ids.first);
                // The threshold check goes by the alternative id alone, while the change report
                // also gets the signal's own id and prefers its setting.
                this->CheckThreshold(altId, ids.second, value, 1);
                CheckAOReport(altId, ids.first, value);
            };
            if (jsonData_.isObject()) {
                kt9::ForSortedMembers(jsonData_, analogSignalMap_.begin(), analogSignalMap_.end(),
                                      kt9::KeyOfEntry{}, check);
            } else {
                // On a null snapshot the lookup in check creates null members, which are then
                // skipped.
                for (const auto& entry : analogSignalMap_) {
                    check(entry, nullptr);
                }
            }
            break;
        }
        case 5: {
            this->GenJsonData();
            std::lock_guard<std::mutex> lock(mutex_);
            // Each limit has its own map and raised state, so the Up and Up2 limits of one signal
            // are raised and cleared independently.
            for (const auto& limit : kThresholdLimits) {
                CheckSignalThresholdMap(this->*limit.thresholds, limit.upper);
            }
            break;
        }
        default: break;
    }
}

// KT9_RS.h declares this instantiation extern, so other units link to the one made here. A device
// with another record or protocol needs its own line, because the member definitions are visible
// only in this .cpp.
template class UniDataDevice<KT9_RS_Data_t, SPModbus, 5156>;
