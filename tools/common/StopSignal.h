#pragma once

#include "tools/common/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace kt9::tools {

// Turns SIGINT and SIGTERM into a byte on a pipe, so that a poll() loop can
// watch ReadFd() and end cleanly; the byte is the signal's number. One per
// program.
class StopSignal {
public:
    StopSignal() {
        int fds[2] = {-1, -1};
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::system_error(errno, std::generic_category(), "pipe");
        }
        read_.Reset(fds[0]);
        write_.Reset(fds[1]);
        writeFd_ = write_.Get();
        struct sigaction action {};
        action.sa_handler = &StopSignal::OnSignal;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    ~StopSignal() {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        writeFd_ = -1;
    }
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    int ReadFd() const { return read_.Get(); }

private:
    static void OnSignal(int signal) {
        const char stop = static_cast<char>(signal);
        const ssize_t written = ::write(writeFd_, &stop, 1);
        static_cast<void>(written);
    }

    static inline volatile int writeFd_ = -1;
    UniqueFd read_;
    UniqueFd write_;
};

}  // namespace kt9::tools
