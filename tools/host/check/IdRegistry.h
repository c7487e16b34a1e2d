#pragma once

#include "tools/host/check/ConfigProblem.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kt9::host {

// Remembers where each signal id is used and reports the second use: the
// host would take both signals for one.
class IdRegistry {
public:
    IdRegistry(std::string file, std::vector<ConfigProblem>& problems)
        : file_(std::move(file)), problems_(problems) {}

    void Use(const std::string& id, const std::string& path) {
        if (id.empty()) {
            return;
        }
        const auto [first, added] = users_.emplace(id, path);
        if (!added) {
            problems_.push_back(ConfigProblem{
                file_, path, "the id \"" + id + "\" is also used by " + first->second});
        }
    }

private:
    std::string file_;
    std::vector<ConfigProblem>& problems_;
    std::map<std::string, std::string> users_;  // id -> key path of its first use
};

}  // namespace kt9::host
