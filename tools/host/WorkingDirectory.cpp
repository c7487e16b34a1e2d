#include "tools/host/WorkingDirectory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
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
        std::cerr << "kt9-host: cannot return to the working directory: " << std::strerror(errno)
                  << std::endl;
    }
}

}  // namespace kt9::host
