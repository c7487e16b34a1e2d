#pragma once

#include "config/SignalMapReaders.h"
#include "tools/host/events/Event.h"
#include "tools/host/line/LineStats.h"

#include <prometheus/counter.h>
#include <prometheus/exposer.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kt9::host {

// Serves /metrics in Prometheus' text format: each unit's numeric readings,
// alarms, thresholds, state and statistics, as the events bring them. Emit only sets values in
// memory; the server's own thread answers the scrapes, so a slow scraper never holds a line up.
class PrometheusSink : public EventSink {
public:
    // Listens on `listenAddress` (as MetricsListenAddress makes it); throws
    // std::runtime_error when it cannot.
    explicit PrometheusSink(const std::string& listenAddress);

    void Emit(const Event& event) override;

    // The port it listens on.
    int Port() const;

private:
    struct Unit {
        std::string line;
        int mode = 1;
        AnalogSignalMap signalIds;  // snapshot key -> (id, name), from the signal map file
        AlarmSignalIdMap alarmIds;  // alarm name -> id
        std::chrono::system_clock::time_point roundAt;
        LineStats::Counts counts;  // of the unit's last statistics
        CycleCounts cycles;
    };

    void On(Unit& unit, const std::string& name, const StartEvent& e);
    void On(Unit& unit, const std::string& name, const SnapshotEvent& e);
    void On(Unit& unit, const std::string& name, const CheckBoolEvent& e);
    void On(Unit& unit, const std::string& name, const UnitStateEvent& e);
    void OnStats(const Event& event, const StatsEvent& e);

    std::shared_ptr<prometheus::Registry> registry_ = std::make_shared<prometheus::Registry>();
    prometheus::Exposer exposer_;
    prometheus::Family<prometheus::Gauge>& signal_;
    prometheus::Family<prometheus::Gauge>& alarmActive_;
    prometheus::Family<prometheus::Gauge>& thresholdActive_;
    prometheus::Family<prometheus::Gauge>& unitUp_;
    prometheus::Family<prometheus::Gauge>& lastRound_;
    std::vector<prometheus::Family<prometheus::Counter>*> stats_;       // as kStatsFields
    std::vector<prometheus::Family<prometheus::Counter>*> cycleStats_;  // as kCycleFields
    std::map<std::string, Unit> units_;
};

}  // namespace kt9::host
