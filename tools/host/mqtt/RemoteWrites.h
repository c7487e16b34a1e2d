#pragma once

#include "tools/host/HostOptions.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kt9::host {

// Writes asked for from outside the run (over MQTT), waiting for their
// unit's line. The line takes them between the unit's cycles, so that a
// write never meets a poll on the wire. Thread-safe.
class RemoteWrites {
public:
    enum class End {
        Written,  // the unit echoed it
        Failed,   // no answer, an exception or a wrong echo
        NotSent,  // the run ended first
    };
    using Done = std::function<void(End)>;
    struct Pending {
        WriteRequest request;
        Done done;
    };
    enum class Added { Queued, Duplicate, Full };

    // Waiting writes per unit, and ids remembered per unit.
    explicit RemoteWrites(std::size_t perUnit = 100, std::size_t idsKept = 1000)
        : perUnit_(perUnit), idsKept_(idsKept) {}
    // Ends every write still waiting as not sent.
    ~RemoteWrites();
    RemoteWrites(const RemoteWrites&) = delete;
    RemoteWrites& operator=(const RemoteWrites&) = delete;

    // Queues a write with `id` unless a write with that id was queued
    // before (a redelivery) or the unit has too many waiting.
    Added Add(const std::string& unit, const std::string& id, Pending pending);
    // The unit's waiting writes, oldest first.
    std::vector<Pending> Take(const std::string& unit);

private:
    struct Ids {
        std::deque<std::string> order;
        std::set<std::string> known;
    };

    const std::size_t perUnit_;
    const std::size_t idsKept_;
    std::mutex mutex_;
    std::map<std::string, std::deque<Pending>> waiting_;
    std::map<std::string, Ids> ids_;
};

}  // namespace kt9::host
