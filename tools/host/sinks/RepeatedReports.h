#pragma once

#include "tools/host/events/Event.h"
#include "tools/host/sinks/TextBuffer.h"

#include <array>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace kt9::host {

// A device reports every alarm and threshold every round, nearly always with
// the same arguments: such a report's JSON line is the one its unit made the
// round before with the new cycle put in. Remembering the lines spares the
// escaping and number formatting that were most of the host's work per
// cycle. Reports are matched by their place among the unit's reports of
// their kind in a cycle, and only taken when every member but the cycle is
// the same.
class RepeatedReports {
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
    struct UnitReports {
        int cycle = -1;
        std::array<std::size_t, kKinds> next{};  // this cycle's reports so far
        std::array<std::vector<Remembered>, kKinds> lines;
    };

    UnitReports& Of(const std::string& unit);

    std::unordered_map<std::string, UnitReports> units_;
    const std::string* lastName_ = nullptr;  // a key of units_
    UnitReports* last_ = nullptr;
    TextBuffer members_;  // the reused scratch text of the members
};

}  // namespace kt9::host
