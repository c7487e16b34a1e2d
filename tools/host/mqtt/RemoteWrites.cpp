/*
 * Passes writes from the thread that receives them to the one that runs the unit's line: Add
 * queues, Take empties the unit's queue, and mutex_ guards both.
 */
#include "tools/host/mqtt/RemoteWrites.h"

#include <utility>

namespace kt9::host {

RemoteWrites::~RemoteWrites() {
    for (auto& [unit, queue] : waiting_) {
        for (auto& pending : queue) {
            // Whoever asked still gets an answer for writes never taken.
            pending.done(End::NotSent);
        }
    }
}

RemoteWrites::Added RemoteWrites::Add(const std::string& unit, const std::string& id,
                                      Pending pending) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Ids& ids = ids_[unit];
    if (ids.known.count(id) != 0) {
        return Added::Duplicate;
    }
    auto& queue = waiting_[unit];
    // Checked before the id is recorded, so a write refused as Full can be sent again with the
    // same id.
    if (queue.size() >= perUnit_) {
        return Added::Full;
    }
    ids.known.insert(id);
    ids.order.push_back(id);
    // Forgets the oldest id: with 1000 kept, the 1001st pushes out the first. Take leaves ids
    // alone, so a redelivery after it is still a duplicate.
    if (ids.order.size() > idsKept_) {
        ids.known.erase(ids.order.front());
        ids.order.pop_front();
    }
    queue.push_back(std::move(pending));
    return Added::Queued;
}

std::vector<RemoteWrites::Pending> RemoteWrites::Take(const std::string& unit) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Pending> taken;
    const auto found = waiting_.find(unit);
    if (found == waiting_.end()) {
        return taken;
    }
    for (auto& pending : found->second) {
        taken.push_back(std::move(pending));
    }
    found->second.clear();
    return taken;
}

}  // namespace kt9::host
