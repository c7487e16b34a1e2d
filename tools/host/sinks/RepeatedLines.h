#pragma once

#include "tools/host/events/Event.h"
#include "tools/host/sinks/RepeatedMembers.h"
#include "tools/host/sinks/TextBuffer.h"

#include <array>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace kt9::host {

// Most of what a unit says in a cycle it said the cycle before. A device
// reports every alarm and threshold every round, nearly always with the same
// arguments: such a report's JSON line is the one its unit made the round
// before with the new cycle put in. Reports are matched by their place among
// the unit's reports of their kind in a cycle, and only taken when every
// member but the cycle is the same. A snapshot's data are written member by
// member from the unit's last ones (RepeatedMembers). Remembering the texts
// spares the escaping and number formatting that were most of the host's
// work per cycle.
class RepeatedLines {
public:
    // Appends `event`'s line (without its newline) to `out`: the same text
    // AppendEventLine writes.
    void Append(TextBuffer& out, const Event& event);

private:
    struct Remembered {
        std::string members;  // every member but the cycle, unescaped
        std::string line;
        std::size_t cycleAt = 0;  // the cycle's digits in `line`
        std::size_t cycleSize = 0;
    };
    // The kinds a device reports every round.
    static constexpr std::size_t kKinds = 2;
    struct UnitLines {
        int cycle = -1;
        std::array<std::size_t, kKinds> next{};  // this cycle's reports so far
        std::array<std::vector<Remembered>, kKinds> lines;
        RepeatedMembers snapshotData;
    };

    UnitLines& Of(const std::string& unit);

    std::unordered_map<std::string, UnitLines> units_;
    const std::string* lastName_ = nullptr;  // a key of units_
    UnitLines* last_ = nullptr;
    TextBuffer members_;  // the reused scratch text of the members
};

}  // namespace kt9::host
