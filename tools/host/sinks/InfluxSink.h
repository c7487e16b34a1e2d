#pragma once

#include "tools/host/events/Event.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

namespace kt9::host {

// Influx line protocol for Telegraf's execd input: one line per unit and
// completed round, measurement kt9, tags site and unit, a float field per
// numeric reading (its snapshot key), a boolean field per alarm ("alarm:"
// and its name) and the round's start in nanoseconds.
class InfluxSink : public EventSink {
public:
    InfluxSink(std::FILE* out, std::string site);

    void Emit(const Event& event) override;

private:
    std::FILE* out_;
    std::string site_;
    std::map<std::string, std::chrono::system_clock::time_point> roundAt_;  // by unit
};

// A tag key or value, or a field key: commas, spaces and equals signs
// escaped with a backslash.
std::string InfluxKey(std::string_view text);

// The line of `unit`'s snapshot `data`, taken at `at`; empty when the
// snapshot holds no field.
std::string InfluxLine(const std::string& site, const std::string& unit, const Json::Value& data,
                       std::chrono::system_clock::time_point at);

}  // namespace kt9::host
