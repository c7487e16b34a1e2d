#pragma once

#include "tools/host/line/LineFault.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kt9::host {

// What a request frame asks: slave, function, first register, register count.
struct RequestInfo {
    int slave = 0;
    int function = 0;
    int first = 0;
    int count = 0;
};

// The request in `frame`; nothing when it is none of 03, 06, 16.
std::optional<RequestInfo> DescribeRequest(const std::vector<std::uint8_t>& frame);

// Bytes of the sound answer to `request`.
std::size_t AnswerSize(const RequestInfo& request);

struct AnswerVerdict {
    enum class State { Incomplete, Answer, Fault };
    State state = State::Incomplete;
    // Incomplete: the size the frame will have once complete (as far as known).
    // Answer and Fault: the size of the frame judged.
    std::size_t size = 0;
    LineFault fault = LineFault::Timeout;
    int exceptionCode = 0;  // for LineFault::Exception
    std::string what;       // for Fault, in the framework's words
};

// Judges the bytes received so far as the answer to `request`. A frame is
// judged once complete by its own header (so that a wrong frame is read to
// its end, not left on the line); slave, function, length and CRC are
// checked in that order.
AnswerVerdict CheckAnswer(const RequestInfo& request, const std::uint8_t* bytes, std::size_t size);

}  // namespace kt9::host
