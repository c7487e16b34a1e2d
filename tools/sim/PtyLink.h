#pragma once

#include <string>

namespace kt9::sim {

// A symbolic link to the pty for clients that want a fixed path, removed
// again when it goes if it still points there. Only an earlier symbolic link
// is replaced: a file or directory at the path is someone's data.
class PtyLink {
public:
    // Throws std::runtime_error naming the path when it is taken or the
    // link cannot be made.
    PtyLink(const std::string& target, const std::string& path);
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

private:
    std::string target_;
    std::string path_;
};

}  // namespace kt9::sim
