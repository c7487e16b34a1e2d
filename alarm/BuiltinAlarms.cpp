#include "device/KT9_RS.h"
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
    for (std::size_t i = 0; i < kt9::kAlarms.size(); ++i) {
        const std::string& name = names[i];
        const auto mapped = alarmSignalIdMap_.find(name);
        if (mapped == alarmSignalIdMap_.end() || mapped->second.empty()) {
            continue;
        }
        const bool active = kt9::AlarmActive(kt9::WordAt(data_, kt9::kAlarms[i].recordOffset));
        // The framework sees the advanced sequence already during the call.
        const unsigned short seq = checkSeq_;
        checkSeq_ = static_cast<std::uint16_t>(seq + 1);
        CheckThresholdBool(2, mapped->second, mapped->second, name, name, active, seq);
    }
}
