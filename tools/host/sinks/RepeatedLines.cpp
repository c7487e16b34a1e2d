#include "tools/host/sinks/RepeatedLines.h"

#include "tools/host/sinks/EventMembers.h"
#include "tools/host/sinks/JsonLinesSink.h"
#include "tools/host/sinks/JsonText.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

namespace kt9::host {
namespace {

// The members' values as they are, without their keys (one kind of event
// has one list of keys), to tell whether two reports differ in more than
// their cycle. A copy of the bytes costs far less than escaping them.
class RawMembers {
public:
    explicit RawMembers(TextBuffer& out) : out_(out) {}

    void Null(std::string_view /*key*/) { out_.Append('n'); }
    void Bool(std::string_view /*key*/, bool value) { out_.Append(value ? 't' : 'f'); }
    void Int(std::string_view key, std::int64_t value) {
        if (key != "cycle") {
            Bytes('i', &value, sizeof value);
        }
    }
    void UInt(std::string_view /*key*/, std::uint64_t value) { Bytes('u', &value, sizeof value); }
    // By its bits: -0.0 and 0.0 are written differently.
    void Real(std::string_view /*key*/, double value) { Bytes('r', &value, sizeof value); }
    void Text(std::string_view /*key*/, std::string_view text) {
        const std::size_t size = text.size();
        Bytes('s', &size, sizeof size);
        out_.Append(text);
    }
    void Ascii(std::string_view key, std::string_view text) { Text(key, text); }
    // No report kind has one.
    void Value(std::string_view /*key*/, const Json::Value& /*value*/) { complete_ = false; }

    bool Complete() const { return complete_; }

private:
    void Bytes(char tag, const void* data, std::size_t size) {
        out_.Append(tag);
        out_.Append(static_cast<const char*>(data), size);
    }

    TextBuffer& out_;
    bool complete_ = true;
};

// The place of a kind a device reports every round among
// RepeatedLines' kinds, or none.
template <typename Body>
constexpr std::optional<std::size_t> kReportKind = std::nullopt;
template <>
constexpr std::optional<std::size_t> kReportKind<CheckBoolEvent> = 0;
template <>
constexpr std::optional<std::size_t> kReportKind<CheckThresholdEvent> = 1;

// Where the cycle's digits stand in a line written for `event`: after the
// first "cycle": (a string's own quotes are escaped, so no value holds it).
bool FindCycle(std::string_view line, std::size_t& at, std::size_t& size) {
    constexpr std::string_view kKey = "\"cycle\":";
    const std::size_t key = line.find(kKey);
    if (key == std::string_view::npos) {
        return false;
    }
    at = key + kKey.size();
    const std::size_t end = line.find_first_not_of("-0123456789", at);
    size = (end == std::string_view::npos ? line.size() : end) - at;
    return size > 0;
}

}  // namespace

RepeatedLines::UnitLines& RepeatedLines::Of(const std::string& unit) {
    if (last_ == nullptr || *lastName_ != unit) {
        const auto found = units_.try_emplace(unit).first;
        lastName_ = &found->first;
        last_ = &found->second;
    }
    return *last_;
}

void RepeatedLines::Append(TextBuffer& out, const Event& event) {
    if (std::holds_alternative<SnapshotEvent>(event.body)) {
        AppendEventLine(out, event, &Of(event.unit).snapshotData);
        return;
    }
    members_.Clear();
    RawMembers raw(members_);
    const std::optional<std::size_t> kind = std::visit(
        [&raw, &event](const auto& body) {
            constexpr auto kind = kReportKind<std::decay_t<decltype(body)>>;
            if constexpr (kind.has_value()) {
                event_members::Members(raw, event, body);
            }
            return kind;
        },
        event.body);
    if (!kind || !event.cycle) {
        AppendEventLine(out, event);
        return;
    }

    UnitLines& unit = Of(event.unit);
    if (unit.cycle != *event.cycle) {
        unit.cycle = *event.cycle;
        unit.next.fill(0);
    }
    auto& lines = unit.lines[*kind];
    const std::size_t place = unit.next[*kind]++;
    if (place < lines.size() && raw.Complete() && lines[place].members == members_.View()) {
        const Remembered& same = lines[place];
        out.Append(same.line.data(), same.cycleAt);
        json_text::AppendInt(out, *event.cycle);
        const std::size_t rest = same.cycleAt + same.cycleSize;
        out.Append(same.line.data() + rest, same.line.size() - rest);
        return;
    }
    const std::size_t start = out.Size();
    AppendEventLine(out, event);
    Remembered fresh;
    fresh.line.assign(out.View().substr(start));
    if (!raw.Complete() || !FindCycle(fresh.line, fresh.cycleAt, fresh.cycleSize)) {
        return;
    }
    fresh.members = members_.View();
    if (place >= lines.size()) {
        lines.resize(place + 1);
    }
    lines[place] = std::move(fresh);
}

}  // namespace kt9::host
