#include "device/KT9_RS.h"
#include "record/AlarmNameOrder.h"
#include "record/AlarmTable.h"
#include "record/RecordAccess.h"
#include "record/WordEncoding.h"

#include <array>
#include <cstddef>
#include <string>

namespace {

// The alarm names as strings, built once: the map lookup and the report take
// std::string, and a name is too long to be built cheaply every round.
const std::array<std::string, kt9::kAlarms.size()>& AlarmNames() {
    static const auto names = [] {
        std::array<std::string, kt9::kAlarms.size()> built;
        for (std::size_t i = 0; i < kt9::kAlarms.size(); ++i) {
            built[i] = kt9::kAlarms[i].name;
        }
        return built;
    }();
    return names;
}

}  // namespace

void KT9_RS::RunCheckThreshold() {
    if (b_mode_ != 1) {
        return;
    }
    const auto& names = AlarmNames();
    // The mapped id of every alarm, from one walk of the map in name order
    // instead of a lookup per alarm.
    std::array<const std::string*, kt9::kAlarms.size()> ids{};
    auto mapped = alarmSignalIdMap_.begin();
    const auto end = alarmSignalIdMap_.end();
    for (const std::size_t i : kt9::AlarmsInNameOrder()) {
        int order = 1;
        while (mapped != end && (order = mapped->first.compare(names[i])) < 0) {
            ++mapped;
        }
        if (mapped != end && order == 0) {
            ids[i] = &mapped->second;
        }
    }
    for (std::size_t i = 0; i < kt9::kAlarms.size(); ++i) {
        if (ids[i] == nullptr || ids[i]->empty()) {
            continue;
        }
        const std::string& id = *ids[i];
        const bool active = kt9::AlarmActive(kt9::WordAt(data_, kt9::kAlarms[i].recordOffset));
        // The framework sees the advanced sequence already during the call.
        const unsigned short seq = checkSeq_;
        checkSeq_ = static_cast<std::uint16_t>(seq + 1);
        CheckThresholdBool(2, id, id, names[i], names[i], active, seq);
    }
}
