#pragma once

#include "tools/host/events/Event.h"

#include <optional>
#include <string>
#include <vector>

namespace kt9::host {

// A unit's built-in alarms (reporting mode 1) or its configured thresholds
// (mode 5) reach the host alike, as check_bool reports.
enum class AlarmKind { Alarm, Threshold };

const char* AlarmKindName(AlarmKind kind);

struct TrackedAlarm {
    AlarmKind kind = AlarmKind::Alarm;
    std::string id;    // the alarm's signal id, or the limit's id
    std::string name;  // the alarm's name, or the signal's
    int level = 0;
    std::string since;  // the round in which it became active
};

// An alarm raised or cleared.
struct AlarmChange {
    TrackedAlarm alarm;
    bool active = false;
    std::string text;  // the device's alarm text
};

// The active alarms of one unit. The device reports every alarm every
// round, active or not; a change is a report that differs from the last.
class AlarmTracker {
public:
    // One report of a round started at `time`.
    std::optional<AlarmChange> Report(AlarmKind kind, const CheckBoolEvent& report,
                                      const std::string& time);
    // In the order they became active.
    const std::vector<TrackedAlarm>& Active() const { return active_; }

private:
    std::vector<TrackedAlarm> active_;
};

}  // namespace kt9::host
