/*
 * Turns the check_bool reports of every round into changes: Report looks the alarm up in active_
 * by kind, id and name, and only a report whose active flag disagrees with that list updates it
 * and gives an AlarmChange. A first report that is inactive therefore gives nothing.
 */
#include "tools/host/mqtt/AlarmTracker.h"

#include <algorithm>

namespace kt9::host {

const char* AlarmKindName(AlarmKind kind) {
    return kind == AlarmKind::Alarm ? "alarm" : "threshold";
}

std::optional<AlarmChange> AlarmTracker::Report(AlarmKind kind, const CheckBoolEvent& report,
                                                const std::string& time) {
    // A threshold report names the signal first and its limit's id second;
    // a built-in alarm's names it twice.
    TrackedAlarm alarm{kind, kind == AlarmKind::Alarm ? report.id : report.id2,
                       kind == AlarmKind::Alarm ? report.name : report.id, report.level, time};
    const auto found = std::find_if(active_.begin(), active_.end(), [&](const TrackedAlarm& a) {
        return a.kind == alarm.kind && a.id == alarm.id && a.name == alarm.name;
    });
    const bool wasActive = found != active_.end();
    if (wasActive == report.active) {
        return std::nullopt;
    }
    if (report.active) {
        active_.push_back(alarm);
    } else {
        // The change carries the time the alarm was raised, copied before erase makes found
        // invalid.
        alarm.since = found->since;
        active_.erase(found);
    }
    return AlarmChange{std::move(alarm), report.active, report.name2};
}

}  // namespace kt9::host
