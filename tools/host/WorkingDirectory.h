#pragma once

#include "tools/common/UniqueFd.h"

#include <string>

namespace kt9::host {

// Makes `dir` the working directory for the life of the object, then goes
// back. The device looks for its signal map files under "./ini/".
class WorkingDirectory {
public:
    // Throws std::runtime_error when `dir` cannot be entered.
    explicit WorkingDirectory(const std::string& dir);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    tools::UniqueFd previous_;
};

}  // namespace kt9::host
