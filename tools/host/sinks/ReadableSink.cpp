#include "tools/host/ReadableView.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace kt9::host {
namespace {

// One line of readings: up to three snapshot values with their units.
struct Field {
    const char* key;
    const char* unit;
};
struct ReadingRow {
    const char* label;
    std::array<Field, 3> fields;
};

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
    const char* label;
    std::array<const char*, 5> keys;
};

constexpr std::array<StateRow, 2> kStates{{
    {"unit", {"监控开关机", "机组运行状态", "制冷状态", "加热状态", "除湿状态"}},
    {"components", {"内风机", "1#压缩机", "2#压缩机", "电极加湿", nullptr}},
}};

constexpr int kLabelWidth = 13;
constexpr int kNumberWidth = 7;
constexpr int kUnitWidth = 8;

// Pads to `columns` characters; units are not wide characters, so counting
// UTF-8 lead bytes is enough.
std::string Padded(const std::string& text, int columns) {
    int count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
    }
    return text + std::string(static_cast<std::size_t>(std::max(0, columns - count)), ' ');
}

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
    return text.empty() ? "none" : text;
}

}  // namespace

ReadableView::ReadableView(std::FILE* out) : out_(out) {}

void ReadableView::PrintRow(const char* label, const std::string& text) {
    std::fprintf(out_, "  %-*s%s\n", kLabelWidth, label, text.c_str());
}

void ReadableView::Round(int /*cycle*/, const std::string& time) {
    started_ = std::chrono::steady_clock::now();
    time_ = time;
    records_ = alarmChecks_ = thresholdChecks_ = analogReports_ = 0;
    activeReports_.clear();
    errors_.clear();
}

void ReadableView::SendSp(int /*cycle*/, int /*dataId*/, unsigned /*size*/) {
    ++records_;
}

void ReadableView::CheckBool(int /*cycle*/, const CheckBoolCall& call) {
    ++alarmChecks_;
    if (call.active) {
        // Built-in alarms: id, name. Configured thresholds: signal, alarm text.
        activeReports_.push_back(call.id + " " + call.name2);
    }
}

void ReadableView::CheckThreshold(int /*cycle*/, const std::string& /*id*/,
                                  const std::string& /*name*/, float /*value*/, int /*level*/) {
    ++thresholdChecks_;
}

void ReadableView::AoReport(int /*cycle*/, const std::string& /*id*/, float /*value*/) {
    ++analogReports_;
}

void ReadableView::Error(int /*cycle*/, const std::string& what) {
    errors_.push_back(what);
}

void ReadableView::Snapshot(int cycle, const Json::Value& data) {
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - started_;
    std::fprintf(out_, "cycle %d  %s  %.1f ms%s\n", cycle, time_.c_str(), elapsed.count(),
                 cycle == 0 ? "  (record from the history)" : "");
    if (data.isObject()) {
        for (const auto& row : kReadings) {
            std::string line;
            for (const auto& field : row.fields) {
                if (field.key != nullptr) {
                    char number[32];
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
                    states +=
                        (states.empty() ? "" : "  ") + std::string(key) + " " + Number(data[key]);
                }
            }
            PrintRow(row.label, states);
        }
        std::vector<std::string> unitAlarms;
        const Json::Value& alerts = data["AlertArray"];
        for (const auto& name : alerts.getMemberNames()) {
            if (alerts[name].asBool()) {
                unitAlarms.push_back(name);
            }
        }
        PrintRow("unit alarms", Join(unitAlarms));
    } else {
        PrintRow("readings", "none yet");
    }
    PrintRow("active", Join(activeReports_));
    PrintRow("reports", std::to_string(records_) + " record sent, " + std::to_string(alarmChecks_) +
                            " alarm checks, " + std::to_string(thresholdChecks_) +
                            " threshold checks, " + std::to_string(analogReports_) +
                            " analog reports");
    for (const auto& error : errors_) {
        PrintRow("error", error);
    }
    std::fflush(out_);
}

void ReadableView::Write(int code, int result) {
    const char* outcome = result == 1   ? "echoed as sent"
                          : result == 3 ? "echo did not match"
                                        : "no echo";
    std::fprintf(out_, "write (request %d): result %d, %s\n", code, result, outcome);
    std::fflush(out_);
}

}  // namespace kt9::host
