/*
 * Writes one text line per frame to a file or to standard error. Sent and Received both go through
 * Write, which stamps the time, has FrameTraceLine build the whole line and then pushes it out.
 * fd_ is the switch: while it is negative, Write returns at once, so callers need not ask whether
 * tracing is on.
 */
#include "tools/common/FrameTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kt9::tools {

FrameTrace::FrameTrace(const std::string& path) : start_(std::chrono::steady_clock::now()) {
    if (path.empty()) {
        return;
    }
    if (path == "-") {
        // file_ is left unset, so it never owns standard error.
        fd_ = STDERR_FILENO;
        return;
    }
    // O_APPEND puts each write at the current end of the file, so several writers don't overwrite
    // each other's lines.
    file_.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644));
    if (!file_.Valid()) {
        throw std::runtime_error("cannot open the trace file " + path + ": " +
                                 std::strerror(errno));
    }
    fd_ = file_.Get();
}

void FrameTrace::Sent(const std::uint8_t* bytes, std::size_t size) {
    Write('>', bytes, size, {});
}

void FrameTrace::Received(const std::uint8_t* bytes, std::size_t size, const std::string& verdict) {
    Write('<', bytes, size, verdict);
}

void FrameTrace::Write(char direction, const std::uint8_t* bytes, std::size_t size,
                       const std::string& verdict) {
    if (fd_ < 0) {
        return;
    }
    const auto sinceStart = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start_);
    const std::string line = FrameTraceLine(sinceStart, direction, bytes, size, verdict);
    std::size_t done = 0;
    while (done < line.size()) {
        // A write may take only part of the line; the next round goes on from `done`. A signal
        // that interrupts it before any byte is written just means another try.
        const ssize_t written = ::write(fd_, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // a full disk loses trace lines, never the run
        }
        done += static_cast<std::size_t>(written);
    }
}

std::string FrameTraceLine(std::chrono::microseconds sinceStart, char direction,
                           const std::uint8_t* bytes, std::size_t size,
                           const std::string& verdict) {
    static constexpr char kHex[] = "0123456789abcdef";
    const long long micros = sinceStart.count();
    // Adding 1000 keeps the leading zeros: 35020 microseconds leave 20, "1020" loses its first
    // digit, and the time reads 35.020.
    const std::string fraction = std::to_string(1000 + micros % 1000);
    std::string line = std::to_string(micros / 1000) + "." + fraction.substr(1) + " " + direction;
    if (size == 0) {
        line += " (nothing)";
    }
    for (std::size_t i = 0; i < size; ++i) {
        line += ' ';
        // High half first: 0x2a gives '2', then 'a'.
        line += kHex[bytes[i] >> 4U];
        line += kHex[bytes[i] & 0x0FU];
    }
    if (!verdict.empty()) {
        // Two spaces set the verdict apart from the bytes, which have one between them.
        line += "  " + verdict;
    }
    line += '\n';
    return line;
}

}  // namespace kt9::tools
