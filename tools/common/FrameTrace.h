#pragma once

#include "tools/common/UniqueFd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kt9::tools {

// One line per frame on the line, for `--trace FILE`:
//   12.345 > 01 03 01 00 00 15 45 f9
//   35.020 < 01 03 2a 00 e7 ... 8c 3d  ok
//   1035.020 < (nothing)  timeout
// milliseconds since the trace began, direction, the bytes in hex and, for
// received frames, a verdict. Each line leaves in one write, so lines of
// several threads or processes sharing the file never interleave.
class FrameTrace {
public:
    // `path` empty: tracing off; "-": standard error; else the file, created
    // or emptied. Throws std::runtime_error naming the path when it cannot.
    explicit FrameTrace(const std::string& path);

    bool Enabled() const { return fd_ >= 0; }
    void Sent(const std::uint8_t* bytes, std::size_t size);
    // `verdict`: "ok" or a fault name ("crc", "exception 04", ...); empty
    // for none.
    void Received(const std::uint8_t* bytes, std::size_t size, const std::string& verdict);

private:
    void Write(char direction, const std::uint8_t* bytes, std::size_t size,
               const std::string& verdict);

    UniqueFd file_;
    int fd_ = -1;
    std::chrono::steady_clock::time_point start_;
};

// The line FrameTrace writes for a frame `sinceStart` after the trace began,
// newline included.
std::string FrameTraceLine(std::chrono::microseconds sinceStart, char direction,
                           const std::uint8_t* bytes, std::size_t size, const std::string& verdict);

}  // namespace kt9::tools
