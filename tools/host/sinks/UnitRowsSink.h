#pragma once

#include "tools/host/events/Event.h"
#include "tools/host/sinks/ReadableSink.h"

#include <cstdio>
#include <map>
#include <string>

namespace kt9::host {

// The readable view of several units: what runs, then one row per unit and
// sweep (state, return and supply air, setpoints, the unit's active alarms,
// the last error; for a down unit not tried, its last readings and when it
// is tried next), the units going down and up, the lines' links and the
// lines' and units' statistics.
class UnitRowsSink : public EventSink {
public:
    explicit UnitRowsSink(std::FILE* out);

    void Emit(const Event& event) override;

private:
    struct UnitView {
        bool down = false;
        std::string readings;  // of the last snapshot that had any
        std::string error;     // the last, and the cycle it came in
        int errorCycle = 0;
    };

    void Write(const std::string& text);
    void Shown(const Event& event, const SnapshotEvent& snapshot);
    // The unit's row, without its line break.
    static std::string Row(const Event& event, const UnitView& view, bool fresh);

    std::FILE* out_;
    ReadableSink lines_;  // start, link and statistics as the full view words them
    std::map<std::string, UnitView> units_;
};

}  // namespace kt9::host
