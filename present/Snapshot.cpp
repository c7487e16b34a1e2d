#include "device/KT9_RS.h"
#include "present/SnapshotKeys.h"
#include "present/SortedMembers.h"
#include "record/AlarmNameOrder.h"
#include "record/AlarmTable.h"
#include "record/RecordAccess.h"
#include "record/SignalTable.h"
#include "record/WordEncoding.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

// Copied, not kept as pointers to the literals: a host may keep a copy of the
// snapshot after it unloaded the library.
Json::Value TextValue(const char* text) {
    return Json::Value(text);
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

// The first build, member by member in table order.
void WriteMembers(const KT9_RS_Data_t& record, Json::Value& snapshot) {
    for (const auto& signal : kt9::SnapshotSignals()) {
        snapshot[signal.key] =
            SignalValue(signal.encoding, kt9::WordAt(record, signal.recordOffset));
    }
    // Members live in a node-based map: the reference survives the inserts
    // of the first rebuild.
    Json::Value& alerts = snapshot[kt9::kAlertArrayKey];
    for (const auto& alarm : kt9::kAlarms) {
        const std::uint16_t word = kt9::WordAt(record, alarm.recordOffset);
        snapshot[alarm.snapshotKey] = TextValue(kt9::AlarmText(word));
        alerts[alarm.name] = kt9::AlarmActive(word);
    }
}

// Later rebuilds find every member in place. Most words keep their value from
// one round to the next, so an unchanged member is left alone: assigning
// swaps the whole value.
void SetReal(Json::Value& member, double value) {
    if (member.type() == Json::realValue) {
        const double held = member.asDouble();
        if (held == value && std::signbit(held) == std::signbit(value)) {
            return;
        }
    }
    member = value;
}

void SetBool(Json::Value& member, bool value) {
    if (member.type() == Json::booleanValue && member.asBool() == value) {
        return;
    }
    member = value;
}

void SetText(Json::Value& member, const char* text) {
    const char* held = nullptr;
    const char* end = nullptr;
    if (member.type() == Json::stringValue && member.getString(&held, &end) &&
        std::string_view(held, static_cast<std::size_t>(end - held)) == text) {
        return;
    }
    member = TextValue(text);
}

void SetSignal(Json::Value& member, kt9::Encoding encoding, std::uint16_t word) {
    switch (encoding) {
        case kt9::Encoding::Tenths:
        case kt9::Encoding::Raw: SetReal(member, kt9::AnalogValue(encoding, word)); return;
        case kt9::Encoding::State: SetText(member, kt9::StateText(word)); return;
        case kt9::Encoding::OnOff: SetText(member, kt9::OnOffText(word)); return;
    }
    throw std::logic_error("unknown word encoding");
}

// A top-level member that a rebuild writes, with where its value comes from.
struct TopMember {
    std::string_view key;
    const kt9::SignalDef* signal;  // a value signal, or
    const kt9::AlarmDef* alarm;    // the text of an alarm, or neither: "AlertArray"
};

template <typename Item, typename NameOf>
std::vector<Item> InMemberOrder(std::vector<Item> items, NameOf nameOf) {
    const auto before = [&nameOf](const Item& a, const Item& b) { return nameOf(a) < nameOf(b); };
    std::sort(items.begin(), items.end(), before);
    const auto same = [&nameOf](const Item& a, const Item& b) { return nameOf(a) == nameOf(b); };
    if (std::adjacent_find(items.begin(), items.end(), same) != items.end()) {
        throw std::logic_error("a snapshot key is written twice");
    }
    return items;
}

std::string_view KeyOf(const TopMember& member) {
    return member.key;
}
std::string_view NameOf(std::size_t alarm) {
    return kt9::kAlarms[alarm].name;
}

const std::vector<TopMember>& TopMembers() {
    static const std::vector<TopMember> members = [] {
        std::vector<TopMember> all;
        for (const auto& signal : kt9::SnapshotSignals()) {
            all.push_back({signal.key, &signal, nullptr});
        }
        for (const auto& alarm : kt9::kAlarms) {
            all.push_back({alarm.snapshotKey, nullptr, &alarm});
        }
        all.push_back({kt9::kAlertArrayKey, nullptr, nullptr});
        return InMemberOrder(std::move(all), KeyOf);
    }();
    return members;
}

// Updates a snapshot that already holds every member in one walk over it,
// adding nothing. False when a member is missing: then it needs a full write.
bool UpdateMembers(const KT9_RS_Data_t& record, Json::Value& snapshot) {
    if (!snapshot.isObject()) {
        return false;
    }
    bool complete = true;
    Json::Value* alerts = nullptr;
    kt9::ForSortedMembers(
        snapshot, TopMembers().begin(), TopMembers().end(), KeyOf,
        [&](const TopMember& top, Json::Value* member) {
            if (member == nullptr) {
                complete = false;
            } else if (top.signal != nullptr) {
                SetSignal(*member, top.signal->encoding,
                          kt9::WordAt(record, top.signal->recordOffset));
            } else if (top.alarm != nullptr) {
                SetText(*member, kt9::AlarmText(kt9::WordAt(record, top.alarm->recordOffset)));
            } else {
                alerts = member;
            }
        });
    if (!complete || !alerts->isObject()) {
        return false;
    }
    const auto& alarms = kt9::AlarmsInNameOrder();
    kt9::ForSortedMembers(
        *alerts, alarms.begin(), alarms.end(), NameOf, [&](std::size_t alarm, Json::Value* member) {
            if (member == nullptr) {
                complete = false;
                return;
            }
            SetBool(*member,
                    kt9::AlarmActive(kt9::WordAt(record, kt9::kAlarms[alarm].recordOffset)));
        });
    return complete;
}

}  // namespace

void KT9_RS::GenJsonData() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lastUpdate_ == jsonStamp_ && completedRounds_ == jsonRound_) {
        return;
    }
    // Taken first, so that a rebuild that fails half-way is not retried
    // before the next round.
    jsonStamp_ = lastUpdate_;
    jsonRound_ = completedRounds_;

    if (!UpdateMembers(data_, jsonData_)) {
        WriteMembers(data_, jsonData_);
    }
    jsonData_[kt9::kStampKey] = StampText(kt9::StampOf(data_));
}
