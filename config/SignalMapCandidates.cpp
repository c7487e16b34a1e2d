/*
 * Builds the ordered list of places where a signal map may lie and probes it for the first path
 * that exists, relative to the process's working directory.
 */
#include "config/SignalMapCandidates.h"

#include <unistd.h>

#include <array>

namespace kt9 {
namespace {

constexpr std::array<const char*, 2> kFolders{"./ini/", "./ini/varnok/"};
constexpr std::array<const char*, 2> kEndings{".yaml", ".ini"};

}  // namespace

std::vector<std::string> SignalMapCandidates(std::uint32_t dataId, const std::string& deviceType) {
    const std::array<std::string, 2> names{std::to_string(dataId), deviceType};
    std::vector<std::string> candidates;
    candidates.reserve(kFolders.size() * names.size() * kEndings.size());
    // The folder varies slowest and the ending fastest: id 7 and type kt9_rs give ./ini/7.yaml,
    // ./ini/7.ini, ./ini/kt9_rs.yaml and ./ini/kt9_rs.ini, then the same four names under
    // ./ini/varnok/.
    for (const char* folder : kFolders) {
        for (const std::string& name : names) {
            for (const char* ending : kEndings) {
                candidates.push_back(folder + name + ending);
            }
        }
    }
    return candidates;
}

std::string FindSignalMapFile(std::uint32_t dataId, const std::string& deviceType) {
    for (const std::string& candidate : SignalMapCandidates(dataId, deviceType)) {
        // Existence alone decides: an unreadable file is chosen and fails loudly.
        if (access(candidate.c_str(), F_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

}  // namespace kt9
