/*
 * Turns the host's events into short text blocks for a terminal or a log. Emit hands each event to
 * its On overload, which either remembers something for later or adds text to pending_, and then
 * writes out whatever was added. RoundEvent starts a round by clearing the counts and lists, the
 * report and error events fill them, and SnapshotEvent prints them with the readings. The free
 * functions at the end build the texts for errors and statistics.
 */
#include "tools/host/sinks/ReadableSink.h"

#include "tools/host/line/StatsFields.h"
#include "tools/host/sinks/ValidUtf8.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

namespace kt9::host {
namespace {

// One line of readings: up to three snapshot values with their units.
struct Field {
    // The key as it stands in the snapshot, byte for byte. Null marks an unused place, which
    // PrintReadings skips.
    const char* key;
    const char* unit;
};
struct ReadingRow {
    const char* label;
    std::array<Field, 3> fields;
};

// Rows print in this order. A key that the snapshot lacks still takes its column and shows as "-",
// so the columns stay aligned.
constexpr std::array<ReadingRow, 7> kReadings{{
    {"return air", {{{"1#回风温度", "°C"}, {"1#回风湿度", "%RH"}, {"回风压差", "dp"}}}},
    {"supply air", {{{"1#出风温度", "°C"}, {"出风湿度", "%RH"}, {nullptr, nullptr}}}},
    {"outdoor", {{{"室外温度", "°C"}, {"室外湿度", "%RH"}, {nullptr, nullptr}}}},
    {"setpoints", {{{"温度设定点", "°C"}, {"湿度设定点", "%RH"}, {nullptr, nullptr}}}},
    {"circuit 1", {{{"1#系统高压", "high"}, {"1#系统低压", "low"}, {"1#系统排气温度", "°C out"}}}},
    {"circuit 2", {{{"2#系统高压", "high"}, {"2#系统低压", "low"}, {"2#系统排气温度", "°C out"}}}},
    {"supply", {{{"电压检测", "V"}, {"加湿电流检测", "humidifier"}, {nullptr, nullptr}}}},
}};

// State texts, shown after their snapshot names.
struct StateRow {
    // Null fills the places a shorter row leaves, as in kReadings.
    const char* label;
    std::array<const char*, 5> keys;
};

constexpr std::array<StateRow, 2> kStates{{
    {"unit", {"监控开关机", "机组运行状态", "制冷状态", "加热状态", "除湿状态"}},
    {"components", {"内风机", "1#压缩机", "2#压缩机", "电极加湿", nullptr}},
}};

// The signal map and warning lines of StartEvent are padded by hand to this width ("signal map"
// and three spaces make 13), so a change here has to be made there too.
constexpr int kLabelWidth = 13;
constexpr int kNumberWidth = 7;
constexpr int kUnitWidth = 8;

// Pads to `columns` characters; units are not wide characters, so counting
// UTF-8 lead bytes is enough.
std::string Padded(const std::string& text, int columns) {
    // UTF-8 continuation bytes have 10 as their top bits and are not counted. "°C" is three bytes
    // but two characters, so a width of 8 adds six spaces; printf's own padding counts bytes and
    // would add five. Text wider than the column is kept whole.
    int count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
    }
    return text + std::string(static_cast<std::size_t>(std::max(0, columns - count)), ' ');
}

// Numbers get one decimal, so 23.46 becomes "23.5", and strings pass unchanged. A missing key
// reads as null and gives "-".
std::string Number(const Json::Value& value) {
    if (!value.isNumeric()) {
        return value.isString() ? value.asString() : std::string("-");
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value.asDouble());
    return text;
}

std::string Join(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) {
        text += text.empty() ? "" : ", ";
        text += item;
    }
    // An empty list says "none", so that its row is not left blank.
    return text.empty() ? "none" : text;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// Words for the function codes of a request.
const char* Operation(int function) {
    // Function 3 is Modbus' read of holding registers; any other code is worded as a write.
    return function == 3 ? "read" : "write";
}

// The plural follows the count: "1 cycle", but "0 cycles" and "2 cycles".
std::string Counted(std::uint64_t count, const char* thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// Compares through the kStatsFields table, so a count that is not listed there does not make two
// sets differ.
bool SameCounts(const LineStats::Counts& a, const LineStats::Counts& b) {
    return std::all_of(std::begin(kStatsFields), std::end(kStatsFields),
                       [&a, &b](const auto& field) { return a.*field.second == b.*field.second; });
}

// 9600 baud with 8 data bits, parity N and 1 stop bit gives "9600 8N1".
std::string LineFormat(const StartEvent& e) {
    return std::to_string(e.baud) + " " + std::to_string(e.dataBits) + e.parity +
           std::to_string(e.stopBits);
}

}  // namespace

// Gives the message alone when the error belongs to no request.
std::string ErrorText(const ErrorEvent& error) {
    if (!error.request) {
        return error.what;
    }
    std::string text = std::string(Operation(error.request->function)) + " " +
                       std::to_string(error.request->first);
    // Function 6 writes a single register, so a count would say nothing: register 40 gives "write
    // 40: " and the message.
    if (error.request->function != 6) {
        text += "+" + std::to_string(error.request->count);
    }
    return text + ": " + error.what;
}

ReadableSink::ReadableSink(std::FILE* out) : out_(out) {}

void ReadableSink::Emit(const Event& event) {
    // An event without a cycle counts as cycle 0, which the snapshot's heading marks as a record
    // from the history.
    const int cycle = event.cycle.value_or(0);
    std::visit([this, cycle](const auto& body) { On(cycle, body); }, event.body);
    // What an event shows leaves in one write.
    if (!pending_.empty()) {
        // Done once over the joined text, so the On overloads may add texts from the device or the
        // system as they come.
        const std::string valid = ValidUtf8(pending_);
        std::fwrite(valid.data(), 1, valid.size(), out_);
        std::fflush(out_);
        // Without this the next event would print this one's text again.
        pending_.clear();
    }
}

void ReadableSink::Print(const std::string& text) {
    pending_ += text;
}

void ReadableSink::PrintRow(const char* label, const std::string& text) {
    char head[32];
    // This pads by bytes, which fits because the labels are ASCII. The text then starts in column
    // 15: two spaces and the 13 of the label.
    std::snprintf(head, sizeof head, "  %-*s", kLabelWidth, label);
    Print(head + text + "\n");
}

void ReadableSink::On(int /*cycle*/, const StartEvent& e) {
    std::string text = "kt9-host " + e.version + " on " +
                       (e.simulated ? "the built-in simulated unit at " : "") + e.port + ": " +
                       LineFormat(e) + ", slave " + std::to_string(e.slave) + ", time-out " +
                       std::to_string(e.timeoutMs) + " ms, retries " + std::to_string(e.retries);
    // Echo handling and RS-485 are named only when in use, to keep the usual first line short.
    if (e.echo) {
        text += ", local echo dropped";
    }
    if (e.rs485 != "off") {
        text += ", RS-485 " + e.rs485;
    }
    text += ", mode " + std::to_string(e.mode) + "\n";
    if (e.map) {
        text += "  signal map   " + *e.map + "\n";
    } else if (e.mode == 1) {
        text += "  warning      mode 1 without a signal map file: no alarm will be reported\n";
    }
    Print(text);
}

void ReadableSink::On(int /*cycle*/, const RoundEvent& e) {
    // A steady clock, so setting the system time during a round does not distort the duration that
    // the snapshot shows.
    started_ = std::chrono::steady_clock::now();
    time_ = e.time;
    // The counts and both lists belong to one round. If they were kept, the next snapshot would
    // report the earlier round's work as well.
    records_ = alarmChecks_ = thresholdChecks_ = analogReports_ = 0;
    activeReports_.clear();
    errors_.clear();
}

void ReadableSink::On(int /*cycle*/, const SendSpEvent& /*e*/) {
    ++records_;
}

void ReadableSink::On(int /*cycle*/, const CheckBoolEvent& e) {
    ++alarmChecks_;
    // Each check is counted, but only the active ones are named in the "active" row.
    if (e.active) {
        // Built-in alarms: id, name. Configured thresholds: signal, alarm text.
        activeReports_.push_back(e.id + " " + e.name2);
    }
}

void ReadableSink::On(int /*cycle*/, const CheckThresholdEvent& /*e*/) {
    ++thresholdChecks_;
}

void ReadableSink::On(int /*cycle*/, const AoReportEvent& /*e*/) {
    ++analogReports_;
}

void ReadableSink::On(int /*cycle*/, const ErrorEvent& e) {
    // Held back until the round's snapshot or a write prints it, so that an error stands below the
    // result it belongs to.
    errors_.push_back(ErrorText(e));
}

// Expects `data` to be an object; the snapshot handler tests that before calling.
void ReadableSink::PrintReadings(const Json::Value& data) {
    for (const auto& row : kReadings) {
        std::string line;
        for (const auto& field : row.fields) {
            if (field.key != nullptr) {
                char number[32];
                // The number is set right in 7 columns and the unit left in 8, with a space
                // between, so each field takes 16. 23.4 comes out as three spaces, "23.4", a space
                // and the padded unit.
                std::snprintf(number, sizeof number, "%*s ", kNumberWidth,
                              Number(data[field.key]).c_str());
                line += number + Padded(field.unit, kUnitWidth);
            }
        }
        PrintRow(row.label, line);
    }
    for (const auto& row : kStates) {
        std::string states;
        for (const char* key : row.keys) {
            if (key != nullptr) {
                states += (states.empty() ? "" : "  ") + std::string(key) + " " + Number(data[key]);
            }
        }
        PrintRow(row.label, states);
    }
    std::vector<std::string> unitAlarms;
    // Without this key the value is null and has no member names, so the row says "none".
    const Json::Value& alerts = data["AlertArray"];
    for (const auto& name : alerts.getMemberNames()) {
        if (alerts[name].asBool()) {
            unitAlarms.push_back(name);
        }
    }
    PrintRow("unit alarms", Join(unitAlarms));
}

void ReadableSink::On(int cycle, const SnapshotEvent& e) {
    // Time from the RoundEvent to this snapshot.
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - started_;
    char head[128];
    std::snprintf(head, sizeof head, "cycle %d  %s  %.1f ms%s\n", cycle, time_.c_str(),
                  elapsed.count(), cycle == 0 ? "  (record from the history)" : "");
    Print(head);
    // Readings kept from an earlier round are announced before they are shown, so nobody takes
    // them for current ones. A missing round time shows as "?".
    if (!e.fresh && e.data->isObject()) {
        PrintRow("old readings", "of the last round, " + e.roundTime.value_or("?") + ", " +
                                     Seconds(e.ageS.value_or(0)) + " ago");
    }
    if (e.data->isObject()) {
        PrintReadings(*e.data);
    } else {
        PrintRow("readings", "none yet");
    }
    // These rows print even when there are no readings, since a round can have made reports or met
    // errors all the same.
    PrintRow("active", Join(activeReports_));
    PrintRow("reports", std::to_string(records_) + " record sent, " + std::to_string(alarmChecks_) +
                            " alarm checks, " + std::to_string(thresholdChecks_) +
                            " threshold checks, " + std::to_string(analogReports_) +
                            " analog reports");
    for (const auto& error : errors_) {
        PrintRow("error", error);
    }
    // Shown once: a WriteEvent before the next round would otherwise print the same errors again.
    errors_.clear();
}

void ReadableSink::On(int /*cycle*/, const WriteEvent& e) {
    // Results 1 and 3 have their own words; any other value reads as "no echo". The number is
    // printed too, so it is not lost.
    const char* outcome = e.result == 1   ? "echoed as sent"
                          : e.result == 3 ? "echo did not match"
                                          : "no echo";
    Print("write (request " + std::to_string(e.code) + "): result " + std::to_string(e.result) +
          ", " + outcome + "\n");
    for (const auto& error : errors_) {
        PrintRow("error", error);
    }
    // Keeps the write's errors out of the snapshot that may follow.
    errors_.clear();
}

void ReadableSink::On(int /*cycle*/, const LinkEvent& e) {
    Print("link " + e.port + (e.up ? " up: " : " down: ") + e.what + "\n");
}

void ReadableSink::On(int /*cycle*/, const UnitStateEvent& e) {
    Print(std::string("unit ") + (e.up ? "up: " : "down: ") + e.what + "\n");
}

void ReadableSink::On(int /*cycle*/, const StatsEvent& e) {
    const char* moment = e.final ? "summary" : "stats";
    // The presence of cycle counts is what tells a unit's statistics from the line's.
    if (e.cycles) {
        std::string text = CyclesText(*e.cycles);
        // A line's only unit has the line's figures: not shown twice.
        if (!lineCounts_ || !SameCounts(*lineCounts_, e.counts)) {
            text += "; " + ExchangesText(e);
        }
        PrintRow((std::string("unit ") + moment).c_str(), text);
        return;
    }
    // Kept for the unit statistics that follow. The line's event has to come first, or the
    // comparison above uses figures from an earlier time.
    lineCounts_ = e.counts;
    std::string text = std::string(moment) + "  " + ExchangesText(e);
    // The history is mentioned only when records are waiting or were dropped.
    if (e.history && (e.history->waiting != 0 || e.history->dropped != 0)) {
        text += "; history: " + std::to_string(e.history->waiting) + " records waiting, " +
                std::to_string(e.history->dropped) + " dropped";
    }
    Print(text + "\n");
}

void ReadableSink::On(int cycle, const SkippedEvent& e) {
    Print("cycle " + std::to_string(cycle) + "  down: not polled, next try in cycle " +
          std::to_string(e.nextTry) + "\n");
}

std::string ExchangesText(const StatsEvent& e) {
    const auto& c = e.counts;
    std::string text = std::to_string(c.requests) + " requests (" + std::to_string(c.retries) +
                       " retries), " + std::to_string(c.answers) + " answers";
    // Faults print in this order and only when they occurred: one time-out and two answers from a
    // wrong slave give ", time-outs: 1, wrong slave: 2".
    const std::pair<const char*, std::uint64_t> faults[] = {
        {"time-outs", c.timeouts},           {"bad CRCs", c.crcErrors},
        {"exceptions", c.exceptions},        {"wrong slave", c.wrongSlave},
        {"wrong function", c.wrongFunction}, {"bad length", c.badLength},
        {"echo faults", c.echoFaults},       {"port errors", c.ioErrors},
        {"link losses", c.linkDowns},        {"skipped cycles", c.skippedCycles},
    };
    for (const auto& [name, count] : faults) {
        if (count != 0) {
            text += std::string(", ") + name + ": " + std::to_string(count);
        }
    }
    // Without latency figures the text simply ends after the faults.
    if (e.latency) {
        char latency[96];
        std::snprintf(latency, sizeof latency,
                      "; latency min %.2f, p50 %.2f, p99 %.2f, max %.2f ms", e.latency->min,
                      e.latency->p50, e.latency->p99, e.latency->max);
        text += latency;
    }
    return text;
}

// The failed count is shown even at zero, the other two only when they are not: a single good
// cycle gives "1 cycle, 0 failed".
std::string CyclesText(const CycleCounts& c) {
    std::string text =
        Counted(c.cycles, "cycle") + ", " + std::to_string(c.failedCycles) + " failed";
    if (c.timesDown != 0) {
        text += ", down " + Counted(c.timesDown, "time");
    }
    if (c.sweepsMissed != 0) {
        text += ", " + Counted(c.sweepsMissed, "sweep") + " missed";
    }
    return text;
}

}  // namespace kt9::host
