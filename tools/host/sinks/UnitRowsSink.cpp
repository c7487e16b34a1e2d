/*
 * Turns a run's events into text rows on one FILE. Emit chooses by the type of the event's body:
 * snapshots, skips, errors and state changes update the unit's entry in units_, and Row joins that
 * entry with the event at hand. Start, link and statistics events leave units_ alone and are
 * written directly or, after a prefix, by lines_, which shares the same FILE. A body that matches
 * no branch writes nothing.
 */
#include "tools/host/sinks/UnitRowsSink.h"

#include "tools/host/sinks/ValidUtf8.h"

#include <cstdio>

namespace kt9::host {
namespace {

constexpr int kNameWidth = 12;

// One decimal and the unit, so 23.46 gives "23.5 °C"; a missing or non-numeric value gives "-" and
// the row keeps its shape.
std::string Number(const Json::Value& data, const char* key, const char* unit) {
    const Json::Value& value = data[key];
    if (!value.isNumeric()) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value.asDouble(), unit);
    return text;
}

int ActiveAlarms(const Json::Value& data) {
    int count = 0;
    const Json::Value& alerts = data["AlertArray"];
    for (const auto& alert : alerts) {
        count += alert.asBool() ? 1 : 0;
    }
    return count;
}

}  // namespace

UnitRowsSink::UnitRowsSink(std::FILE* out) : out_(out), lines_(out) {}

void UnitRowsSink::Write(const std::string& text) {
    const std::string valid = ValidUtf8(text);
    std::fwrite(valid.data(), 1, valid.size(), out_);
    // Flushed each time, so a row shows at once even when out_ is a buffered pipe or file.
    std::fflush(out_);
}

std::string UnitRowsSink::Row(const Event& event, const UnitView& view, bool fresh) {
    char head[96];
    std::snprintf(head, sizeof head, "sweep %d  %-*s %-5s ", event.cycle.value_or(0), kNameWidth,
                  event.unit.c_str(), view.down ? "down" : "up");
    // Readings kept from an earlier snapshot are marked as old; with none at all there is nothing
    // to mark.
    const std::string old = view.readings.empty() || fresh ? "" : "  (old)";
    const std::string error =
        view.error.empty() ? "-" : view.error + " (sweep " + std::to_string(view.errorCycle) + ")";
    return head + (view.readings.empty() ? "readings none yet" : view.readings) + old +
           "  last error " + error;
}

void UnitRowsSink::Shown(const Event& event, const SnapshotEvent& snapshot) {
    UnitView& view = units_[event.unit];
    const Json::Value& data = *snapshot.data;
    // Looking up a key needs an object; for other data the unit keeps its earlier readings.
    if (data.isObject()) {
        view.readings = "return air " + Number(data, "1#回风温度", "°C") + "  supply air " +
                        Number(data, "1#出风温度", "°C") + "  setpoints " +
                        Number(data, "温度设定点", "°C") + " " + Number(data, "湿度设定点", "%RH") +
                        "  alarms " + std::to_string(ActiveAlarms(data));
    }
    Write(Row(event, view, snapshot.fresh) + "\n");
}

void UnitRowsSink::Emit(const Event& event) {
    if (const auto* snapshot = std::get_if<SnapshotEvent>(&event.body)) {
        Shown(event, *snapshot);
    } else if (const auto* skipped = std::get_if<SkippedEvent>(&event.body)) {
        UnitView& view = units_[event.unit];
        view.down = true;  // only a down unit is left out of a sweep
        Write(Row(event, view, false) + "  next try sweep " + std::to_string(skipped->nextTry) +
              "\n");
    } else if (const auto* error = std::get_if<ErrorEvent>(&event.body)) {
        // Nothing is written here: the error shows in the unit's later rows, with its sweep, until
        // another replaces it.
        UnitView& view = units_[event.unit];
        view.error = ErrorText(*error);
        view.errorCycle = event.cycle.value_or(0);
    } else if (const auto* state = std::get_if<UnitStateEvent>(&event.body)) {
        units_[event.unit].down = !state->up;
        Write("sweep " + std::to_string(event.cycle.value_or(0)) + "  " + event.unit + " " +
              (state->up ? "up: " : "down: ") + state->what + "\n");
    } else if (const auto* write = std::get_if<WriteEvent>(&event.body)) {
        Write(event.unit + "  write (request " + std::to_string(write->code) + "): result " +
              std::to_string(write->result) + "\n");
    } else if (std::holds_alternative<StartEvent>(event.body)) {
        Write(event.unit + " on " + event.line + ": ");
        lines_.Emit(event);
    } else if (const auto* stats = std::get_if<StatsEvent>(&event.body); stats && stats->cycles) {
        // Statistics with cycles belong to a unit; those without fall through to the branch below,
        // which puts the line's name first.
        Write(event.unit + (stats->final ? " summary  " : " stats  ") + CyclesText(*stats->cycles) +
              "; " + ExchangesText(*stats) + "\n");
    } else if (std::holds_alternative<LinkEvent>(event.body) ||
               std::holds_alternative<StatsEvent>(event.body)) {
        Write(event.line + " ");
        lines_.Emit(event);
    }
}

}  // namespace kt9::host
