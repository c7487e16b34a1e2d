/*
 * Keeps Prometheus gauges and counters in step with the host's events and serves them over HTTP.
 * Emit picks a handler by the event's body, and the handler finds its series by labels, creating
 * it on first use. What one event leaves for a later one (mode, signal ids, round start, last
 * statistics) waits in the Unit entry under the unit's name. A unit's StartEvent belongs before
 * its other events: readings that precede it carry no ids, and its mode counts as 1.
 */
#include "tools/host/sinks/PrometheusSink.h"

#include "config/SignalMapFile.h"
#include "present/SnapshotKeys.h"
#include "tools/host/Log.h"
#include "tools/host/line/StatsFields.h"
#include "tools/host/sinks/ValidUtf8.h"

#include <type_traits>

namespace kt9::host {
namespace {

prometheus::Family<prometheus::Gauge>& GaugeFamily(prometheus::Registry& registry,
                                                   const std::string& name,
                                                   const std::string& help) {
    // The registry owns the family, so this reference holds for as long as registry_ lives.
    return prometheus::BuildGauge().Name(name).Help(help).Register(registry);
}

// Signal ids are the first half of a pair and alarm ids are plain strings; the branch is chosen at
// compile time from the map's value type. A name without an entry gives an empty id.
template <typename Map>
std::string IdOf(const Map& ids, const std::string& name) {
    const auto found = ids.find(name);
    if constexpr (std::is_same_v<typename Map::mapped_type, std::string>) {
        return found != ids.end() ? found->second : std::string();
    } else {
        return found != ids.end() ? found->second.first : std::string();
    }
}

prometheus::Family<prometheus::Counter>& CounterFamily(prometheus::Registry& registry,
                                                       const char* name) {
    // A field called x becomes kt9_x_total; the ending is Prometheus' custom for counters.
    return prometheus::BuildCounter()
        .Name(std::string("kt9_") + name + "_total")
        .Help(std::string("The unit's ") + name + " so far")
        .Register(registry);
}

// Adds to each counter what `now` has more than `before`.
template <typename Counts, typename Fields>
void Advance(const std::vector<prometheus::Family<prometheus::Counter>*>& families,
             const Fields& fields, const prometheus::Labels& labels, const Counts& now,
             const Counts& before) {
    // The constructor filled `families` by walking the same table as `fields`, so index i is the
    // same count in both.
    for (std::size_t i = 0; i < families.size(); ++i) {
        const auto member = fields[i].second;
        // A counter may only grow. With 10 before, 14 now adds 4, while 3 now adds nothing; once 3
        // is stored, a next total of 5 adds 2.
        if (now.*member > before.*member) {
            families[i]->Add(labels).Increment(static_cast<double>(now.*member - before.*member));
        }
    }
}

prometheus::Labels UnitLabels(const std::string& unit) {
    // Prometheus takes label values as UTF-8, hence the pass through ValidUtf8.
    return {{"unit", ValidUtf8(unit)}};
}

prometheus::Labels SignalLabels(const std::string& unit, const std::string& name,
                                const std::string& id) {
    return {{"unit", ValidUtf8(unit)}, {"name", ValidUtf8(name)}, {"id", ValidUtf8(id)}};
}

}  // namespace

// Members are built in the order the class declares them, registry_ first, so the families can
// register in it here. They go in reverse, so the server stops before its registry is gone.
PrometheusSink::PrometheusSink(const std::string& listenAddress)
    : exposer_(listenAddress, 1),
      signal_(GaugeFamily(*registry_, "kt9_signal",
                          "A numeric reading of the unit's snapshot; id is its signal map id")),
      alarmActive_(
          GaugeFamily(*registry_, "kt9_alarm_active", "1 while the unit shows the alarm, else 0")),
      thresholdActive_(GaugeFamily(*registry_, "kt9_threshold_active",
                                   "1 while a configured threshold of a signal is raised, else 0")),
      unitUp_(GaugeFamily(*registry_, "kt9_unit_up",
                          "1 while the unit completes its rounds, 0 before or when it went down")),
      lastRound_(GaugeFamily(*registry_, "kt9_last_round_timestamp_seconds",
                             "When the unit's last completed round started, Unix time")) {
    // The order of these pushes is what Advance relies on to pair families with fields.
    for (const auto& [name, member] : kStatsFields) {
        stats_.push_back(&CounterFamily(*registry_, name));
    }
    for (const auto& [name, member] : kCycleFields) {
        cycleStats_.push_back(&CounterFamily(*registry_, name));
    }
    // The exposer holds the registry only weakly; registry_ keeps it alive. Registering it last
    // means a scrape finds the whole set of families.
    exposer_.RegisterCollectable(registry_);
}

int PrometheusSink::Port() const {
    const auto ports = exposer_.GetListeningPorts();
    return ports.empty() ? 0 : ports.front();
}

void PrometheusSink::Emit(const Event& event) {
    // Statistics leave early because OnStats decides for itself which of them to take.
    if (const auto* stats = std::get_if<StatsEvent>(&event.body)) {
        OnStats(event, *stats);
        return;
    }
    if (event.unit.empty()) {
        return;  // the line's own events say nothing of a unit
    }
    Unit& unit = units_[event.unit];
    // Set before the visit, as the StartEvent handler uses it for a label.
    unit.line = event.line;
    std::visit(
        [&](const auto& body) {
            using Body = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<Body, RoundEvent>) {
                // Only noted here. The gauge gets it when a fresh snapshot shows that the round
                // was completed.
                unit.roundAt = std::chrono::system_clock::now();
            } else if constexpr (std::is_same_v<Body, StartEvent> ||
                                 std::is_same_v<Body, SnapshotEvent> ||
                                 std::is_same_v<Body, CheckBoolEvent> ||
                                 std::is_same_v<Body, UnitStateEvent>) {
                On(unit, event.unit, body);
            }
        },
        event.body);
}

void PrometheusSink::On(Unit& unit, const std::string& name, const StartEvent& e) {
    unit.mode = e.mode;
    if (e.map) {
        // The device keeps its map to itself; the file it loads gives the same ids.
        try {
            ReadSignalMapFile(*e.map, unit.signalIds, unit.alarmIds);
        } catch (const std::exception& error) {
            // An unreadable map does not stop the unit: its metrics go on.
            Log(LogLevel::Warn,
                "metrics of unit " + name + " without signal ids: " + *e.map + ": " + error.what());
        }
    }
    unitUp_.Add(UnitLabels(name)).Set(0);
    const prometheus::Labels labels{{"unit", ValidUtf8(name)}, {"line", ValidUtf8(unit.line)}};
    // Adding without an increment creates the series at 0, so the first statistics show as growth.
    // The labels have to equal those in OnStats, or they would name other series.
    for (auto* family : stats_) {
        family->Add(labels);
    }
    for (auto* family : cycleStats_) {
        family->Add(labels);
    }
}

void PrometheusSink::On(Unit& unit, const std::string& name, const SnapshotEvent& e) {
    const Json::Value& data = *e.data;
    if (!data.isObject()) {
        return;
    }
    for (const auto& key : data.getMemberNames()) {
        const Json::Value& value = data[key];
        if (value.isNumeric()) {
            signal_.Add(SignalLabels(name, key, IdOf(unit.signalIds, key))).Set(value.asDouble());
        }
    }
    // A missing key reads as null, which is no object, so such a snapshot sets no alarm gauges.
    const Json::Value& alarms = data[kAlertArrayKey];
    if (alarms.isObject()) {
        for (const auto& alarm : alarms.getMemberNames()) {
            alarmActive_.Add(SignalLabels(name, alarm, IdOf(unit.alarmIds, alarm)))
                .Set(alarms[alarm].asBool() ? 1 : 0);
        }
    }
    // An old snapshot still sets the readings above, but it must not renew the last round's time
    // or mark the unit as up.
    if (e.fresh) {
        const std::chrono::duration<double> since = unit.roundAt.time_since_epoch();
        lastRound_.Add(UnitLabels(name)).Set(since.count());
        unitUp_.Add(UnitLabels(name)).Set(1);
    }
}

// Mode 1 reports the unit's own alarms this way (the snapshot shows them
// already); other modes report configured thresholds: signal name, limit id.
void PrometheusSink::On(Unit& unit, const std::string& name, const CheckBoolEvent& e) {
    if (unit.mode != 1) {
        thresholdActive_.Add(SignalLabels(name, e.id, e.id2)).Set(e.active ? 1 : 0);
    }
}

void PrometheusSink::On(Unit& /*unit*/, const std::string& name, const UnitStateEvent& e) {
    unitUp_.Add(UnitLabels(name)).Set(e.up ? 1 : 0);
}

// Each unit's counters are its own; a line's are the sum of its units'.
void PrometheusSink::OnStats(const Event& event, const StatsEvent& e) {
    if (event.unit.empty() || !e.cycles) {
        return;
    }
    Unit& unit = units_[event.unit];
    const prometheus::Labels labels{{"unit", ValidUtf8(event.unit)},
                                    {"line", ValidUtf8(event.line)}};
    Advance(stats_, kStatsFields, labels, e.counts, unit.counts);
    Advance(cycleStats_, kCycleFields, labels, *e.cycles, unit.cycles);
    // The new totals become the base only after both calls; without this the next statistics would
    // add the same growth again.
    unit.counts = e.counts;
    unit.cycles = *e.cycles;
}

}  // namespace kt9::host
