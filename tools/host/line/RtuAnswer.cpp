/*
 * Judges the bytes received so far against the request they should answer. DescribeRequest
 * extracts what the check needs from the request frame, and AnswerSize derives the normal answer's
 * length from that. CheckAnswer can be called again as bytes arrive: it reports Incomplete with
 * the size to wait for until the frame its header announces is there, then gives an answer or one
 * fault. Nothing is kept between calls.
 */
#include "tools/host/line/RtuAnswer.h"

#include "smd/ModbusCrc.h"

namespace kt9::host {
namespace {

constexpr int kReadHolding = 0x03;
constexpr int kWriteSingle = 0x06;
constexpr int kWriteMultiple = 0x10;
constexpr int kExceptionBit = 0x80;
constexpr std::size_t kExceptionSize = 5;
constexpr std::size_t kWriteAnswerSize = 8;
constexpr std::size_t kReadOverhead = 5;  // slave, function, byte count, CRC

int Word(const std::uint8_t* bytes) {
    return (bytes[0] << 8) | bytes[1];
}

// Modbus RTU sends the CRC low byte first, unlike its other words, so Word() cannot read it.
// `size` must be at least 2.
bool CrcMatches(const std::uint8_t* frame, std::size_t size) {
    const std::uint16_t crc = smd::ModbusCrc16(frame, size - 2);
    return frame[size - 2] == (crc & 0xFFU) && frame[size - 1] == (crc >> 8U);
}

AnswerVerdict Pending(std::size_t size) {
    return AnswerVerdict{AnswerVerdict::State::Incomplete, size, LineFault::Timeout, 0, {}};
}

AnswerVerdict Fault(std::size_t size, LineFault fault, std::string what, int code = 0) {
    return AnswerVerdict{AnswerVerdict::State::Fault, size, fault, code, std::move(what)};
}

// The size a frame announces by its header; 0 while the header is not there
// yet, nothing when its function is unknown.
std::optional<std::size_t> AnnouncedSize(const std::uint8_t* bytes, std::size_t size) {
    // Needs two bytes; CheckAnswer returns before calling this with fewer.
    const int function = bytes[1];
    if ((function & kExceptionBit) != 0) {
        return kExceptionSize;
    }
    if (function == kWriteSingle || function == kWriteMultiple) {
        return kWriteAnswerSize;
    }
    if (function == kReadHolding) {
        // The third byte is the data byte count: a value of 4 announces 5 + 4 = 9 bytes.
        return size < 3 ? 0 : kReadOverhead + bytes[2];
    }
    return std::nullopt;
}

}  // namespace

std::optional<RequestInfo> DescribeRequest(const std::vector<std::uint8_t>& frame) {
    // Eight bytes is the shortest request of the supported functions, and it makes the reads up to
    // frame[5] below valid.
    if (frame.size() < 8) {
        return std::nullopt;
    }
    RequestInfo request{frame[0], frame[1], Word(&frame[2]), 1};
    // Both functions carry a register count after the start address; a single write keeps the
    // count of 1 set above.
    if (request.function == kReadHolding || request.function == kWriteMultiple) {
        request.count = Word(&frame[4]);
    } else if (request.function != kWriteSingle) {
        return std::nullopt;
    }
    return request;
}

std::size_t AnswerSize(const RequestInfo& request) {
    return request.function == kReadHolding
               ? kReadOverhead + 2 * static_cast<std::size_t>(request.count)
               : kWriteAnswerSize;
}

AnswerVerdict CheckAnswer(const RequestInfo& request, const std::uint8_t* bytes, std::size_t size) {
    const std::size_t expected = AnswerSize(request);
    if (size < 2) {
        return Pending(expected);
    }
    const auto announced = AnnouncedSize(bytes, size);
    const int slave = bytes[0];
    const int function = bytes[1];
    // The header decides how long to wait, not the request: an exception to a long read is
    // complete at 5 bytes, and waiting for the expected size would end in a time-out.
    if (announced && (*announced == 0 || size < *announced)) {
        return Pending(*announced == 0 ? expected : *announced);
    }
    // An unknown function announces no length, so everything received counts as the frame.
    const std::size_t frame = announced ? *announced : size;
    // The address and function are compared before the CRC, so a damaged byte there is reported as
    // a wrong slave or function.
    if (slave != request.slave) {
        return Fault(frame, LineFault::WrongSlave,
                     "answer from slave " + std::to_string(slave) + ", expected " +
                         std::to_string(request.slave));
    }
    // An exception repeats the request's function with the top bit set, 0x83 for 0x03. Its code is
    // believed only once the CRC matches.
    if (function == (request.function | kExceptionBit)) {
        if (!CrcMatches(bytes, frame)) {
            return Fault(frame, LineFault::Crc, "bad CRC");
        }
        return Fault(frame, LineFault::Exception,
                     "exception answer, code " + std::to_string(bytes[2]), bytes[2]);
    }
    if (function != request.function) {
        return Fault(frame, LineFault::WrongFunction,
                     "answer with function " + std::to_string(function) + ", expected " +
                         std::to_string(request.function));
    }
    // Only a read can differ here, because both write answers are fixed at 8 bytes; the
    // subtractions below therefore cannot wrap. Two registers expect 5 + 2 * 2 = 9 bytes.
    if (frame != expected) {
        return Fault(frame, LineFault::BadLength,
                     "answer with " + std::to_string(frame - kReadOverhead) +
                         " data bytes, expected " + std::to_string(expected - kReadOverhead));
    }
    if (!CrcMatches(bytes, frame)) {
        return Fault(frame, LineFault::Crc, "bad CRC");
    }
    return AnswerVerdict{AnswerVerdict::State::Answer, frame, LineFault::Timeout, 0, {}};
}

}  // namespace kt9::host
