#include "tools/host/check/DuplicateKeys.h"

#include "tools/host/check/ConfigProblem.h"

#include <yaml-cpp/yaml.h>

#include <map>
#include <string>

namespace kt9::host {
namespace {

// The device reads two levels: the sections and their entries. Deeper
// levels are not walked, which also keeps aliases from multiplying the work.
constexpr int kLevels = 2;

void Walk(const YAML::Node& node, const std::string& path, int level,
          std::vector<DuplicateKey>& found) {
    if (!node.IsMap() || level > kLevels) {
        return;
    }
    std::map<std::string, int> seen;  // key -> line of its first occurrence
    for (const auto& entry : node) {
        // A key that is itself a collection is the reader's error, not ours.
        if (!entry.first.IsScalar()) {
            continue;
        }
        const std::string& key = entry.first.Scalar();
        const std::string keyPath = KeyPath(path, key);
        const int line = entry.first.Mark().line + 1;
        const auto [first, added] = seen.emplace(key, line);
        if (!added) {
            found.push_back(DuplicateKey{keyPath, line, first->second});
        }
        Walk(entry.second, keyPath, level + 1, found);
    }
}

}  // namespace

std::vector<DuplicateKey> YamlDuplicateKeys(const YAML::Node& document) {
    std::vector<DuplicateKey> found;
    Walk(document, "", 1, found);
    return found;
}

}  // namespace kt9::host
