#include "device/KT9_RS.h"
#include "record/AlarmNameOrder.h"
#include "record/AlarmTable.h"
#include "record/RecordAccess.h"
#include "record/WordEncoding.h"

#include <array>
#include <cstddef>
#include <string>

void KT9_RS::RunCheckThreshold() {
    if (b_mode_ != 1) {
        return;
    }
    // The mapped id of every alarm, from one walk of the map in name order
    // instead of a lookup per alarm.
    std::array<const std::string*, kt9::kAlarms.size()> ids{};
    auto mapped = alarmSignalIdMap_.begin();
    const auto end = alarmSignalIdMap_.end();
    for (const std::size_t i : kt9::AlarmsInNameOrder()) {
        int order = 1;
        while (mapped != end && (order = mapped->first.compare(kt9::kAlarms[i].name)) < 0) {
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
        const std::string name = kt9::kAlarms[i].name;
        CheckThresholdBool(2, id, id, name, name, active, seq);
    }
}
