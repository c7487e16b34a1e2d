#pragma once

#include "tools/common/FrameTrace.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kt9::testing {

// A frame trace in a file of its own, removed afterwards. A served line
// writes a frame's line once it has judged the frame, so a test that waits
// for that line waits for the judgement, not for a guessed time.
class TraceFile {
public:
    TraceFile();
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    tools::FrameTrace& Trace() { return trace_; }
    // The lines so far, without their times.
    std::vector<std::string> Lines() const;
    // Waits, at most a few seconds, until at least `count` lines are in.
    bool WaitForLines(std::size_t count) const;

private:
    static std::string MakeFile();

    std::string path_;
    tools::FrameTrace trace_;
};

}  // namespace kt9::testing
