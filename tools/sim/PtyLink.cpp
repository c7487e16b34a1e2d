/*
 * Creates the link on construction, clearing an earlier one away first, and removes it on
 * destruction only if it still holds the same target text.
 */
#include "tools/sim/PtyLink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kt9::sim {
namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
    throw std::runtime_error("--pty-link " + path + ": " + what);
}

}  // namespace

PtyLink::PtyLink(const std::string& target, const std::string& path)
    : target_(target), path_(path) {
    struct stat status {};
    // lstat looks at the link itself, so one whose target is gone is still found and replaced.
    if (::lstat(path.c_str(), &status) == 0) {
        if (!S_ISLNK(status.st_mode)) {
            Fail(path, "exists and is not a symbolic link; not replacing it");
        }
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            Fail(path, std::string("cannot remove the old link: ") + std::strerror(errno));
        }
    } else if (errno != ENOENT) {
        Fail(path, std::strerror(errno));
    }
    if (::symlink(target.c_str(), path.c_str()) != 0) {
        Fail(path, std::strerror(errno));
    }
}

PtyLink::~PtyLink() {
    // readlink cuts long text off silently; the spare room keeps a longer target that merely
    // starts with target_ from comparing equal.
    std::vector<char> points(target_.size() + 2);
    const ssize_t size = ::readlink(path_.c_str(), points.data(), points.size());
    if (size >= 0 && std::string(points.data(), static_cast<std::size_t>(size)) == target_) {
        ::unlink(path_.c_str());
    }
}

}  // namespace kt9::sim
