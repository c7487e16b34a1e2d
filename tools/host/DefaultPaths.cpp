#include "tools/host/DefaultPaths.h"

#include <unistd.h>

#include <climits>
#include <string>

namespace kt9::host {
namespace {

// The directory of this program, from /proc/self/exe; "." if unknown.
std::string ProgramDir() {
    char path[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return ".";
    }
    std::string text(path, static_cast<std::size_t>(length));
    const auto slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
    return access((path + "/.").c_str(), F_OK) == 0;
}

}  // namespace

std::string DefaultPluginPath() {
    return ProgramDir() + "/../lib/libkt9_rs.so";
}

std::string DefaultExamplesDir() {
    const std::string source = KT9_SOURCE_EXAMPLES_DIR;
    return IsDirectory(source) ? source : ProgramDir() + "/../share/kt9-rs/examples";
}

}  // namespace kt9::host
