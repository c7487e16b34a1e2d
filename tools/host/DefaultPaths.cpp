#include "tools/host/DefaultPaths.h"

#include <unistd.h>

#include <climits>
#include <string>

namespace kt9::host {
namespace {

// The prefix this program is installed under: the parent of its directory,
// from /proc/self/exe; ".." if unknown.
std::string Prefix() {
    char path[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return "..";
    }
    std::string text(path, static_cast<std::size_t>(length));
    for (int level = 0; level < 2; ++level) {
        const auto slash = text.rfind('/');
        if (slash == std::string::npos) {
            return "..";
        }
        text.erase(slash);
    }
    return text;
}

}  // namespace

std::string DefaultPluginPath() {
    return Prefix() + "/" KT9_INSTALL_PLUGIN;
}

std::string DefaultExamplesDir() {
    return Prefix() + "/" KT9_INSTALL_EXAMPLESDIR;
}

}  // namespace kt9::host
