/*
 * Switches the working directory, which the whole process shares, and later returns through a
 * descriptor, which still works if the old directory was renamed meanwhile. The destructor logs a
 * failure, as it must not throw.
 */
#include "tools/host/WorkingDirectory.h"

#include <fcntl.h>
#include <unistd.h>
#include "tools/host/Log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kt9::host {

WorkingDirectory::WorkingDirectory(const std::string& dir)
    : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (!previous_.Valid() || ::chdir(dir.c_str()) != 0) {
        throw std::runtime_error(dir + ": cannot enter: " + std::strerror(errno));
    }
}

WorkingDirectory::~WorkingDirectory() {
    if (::fchdir(previous_.Get()) != 0) {
        Log(LogLevel::Error,
            std::string("cannot return to the working directory: ") + std::strerror(errno));
    }
}

}  // namespace kt9::host
