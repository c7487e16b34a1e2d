#include "device/KT9_RS.h"
#include "record/AlarmTable.h"
#include "record/RecordAccess.h"
#include "record/SignalTable.h"
#include "record/WordEncoding.h"

#include <json/value.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace {

// The texts are literals, so the snapshot keeps pointers to them instead of
// copying them at every rebuild.
Json::Value TextValue(const char* text) {
    return Json::Value(Json::StaticString(text));
}

Json::Value SignalValue(kt9::Encoding encoding, std::uint16_t word) {
    switch (encoding) {
        case kt9::Encoding::Tenths:
        case kt9::Encoding::Raw: return Json::Value(kt9::AnalogValue(encoding, word));
        case kt9::Encoding::State: return TextValue(kt9::StateText(word));
        case kt9::Encoding::OnOff: return TextValue(kt9::OnOffText(word));
    }
    throw std::logic_error("unknown word encoding");
}

// "2024-3-5 7:4:9": plain decimals, no padding.
Json::Value StampText(const kt9::RecordStamp& stamp) {
    char text[64] = {};
    std::snprintf(text, sizeof text, "%u-%u-%u %u:%u:%u", stamp.year, stamp.month, stamp.day,
                  stamp.hour, stamp.minute, stamp.second);
    return Json::Value(text);
}

}  // namespace

void KT9_RS::GenJsonData() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lastUpdate_ == jsonStamp_) {
        return;
    }
    // Taken first, so that a rebuild that fails half-way is not retried
    // before the next round.
    jsonStamp_ = lastUpdate_;

    for (const auto& signal : kt9::SnapshotSignals()) {
        jsonData_[signal.key] =
            SignalValue(signal.encoding, kt9::WordAt(data_, signal.recordOffset));
    }
    // Members live in a node-based map: the reference survives the inserts
    // of the first rebuild.
    Json::Value& alerts = jsonData_["AlertArray"];
    for (const auto& alarm : kt9::kAlarms) {
        const std::uint16_t word = kt9::WordAt(data_, alarm.recordOffset);
        jsonData_[alarm.snapshotKey] = TextValue(kt9::AlarmText(word));
        alerts[alarm.name] = kt9::AlarmActive(word);
    }
    jsonData_["更新时间"] = StampText(kt9::StampOf(data_));
}
