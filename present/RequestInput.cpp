/*
 * Checks the raw input buffers of device requests and copies answers into the caller's output
 * buffer. The two write readers settle the length first and then share one word-copying helper, so
 * that helper does no bounds checks itself. Nothing here keeps state between calls.
 */
#include "present/RequestInput.h"

#include <json/reader.h>
#include <json/value.h>

#include <cstring>
#include <exception>

namespace kt9 {
namespace {

constexpr int kWordSize = 2;

// The input may sit at any address; words are copied out, never loaded in place.
std::uint16_t InputWord(const void* in, std::size_t index) {
    std::uint16_t word = 0;
    std::memcpy(&word, static_cast<const unsigned char*>(in) + sizeof(std::uint16_t) * index,
                sizeof word);
    return word;
}

// Requires 1 <= count <= kMaxWriteRegisters and at least count + 1 words at `in`; values past
// `count` stay zero.
RegisterWrite ReadWrite(const void* in, int count) {
    RegisterWrite write{InputWord(in, 0), count, {}};
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        write.values[i] = InputWord(in, i + 1);
    }
    return write;
}

}  // namespace

std::optional<RegisterWrite> ReadSingleWrite(const void* in, int inLen) {
    if (in == nullptr || inLen < 2 * kWordSize) {
        return std::nullopt;
    }
    return ReadWrite(in, 1);
}

std::optional<RegisterWrite> ReadMultipleWrite(const void* in, int inLen) {
    if (in == nullptr || inLen < 2 * kWordSize) {
        return std::nullopt;
    }
    // The address takes one word: 8 bytes are 4 words, so 3 values. The length check above keeps
    // this at 1 or more.
    const int count = inLen / kWordSize - 1;
    if (count > SPModbus::kMaxWriteRegisters) {
        return std::nullopt;
    }
    return ReadWrite(in, count);
}

bool IsSignalQueryBody(const void* in, int inLen) {
    if (in == nullptr || inLen < 0) {
        return false;
    }
    const char* text = static_cast<const char*>(in);
    Json::Value body;
    try {
        Json::Reader reader;
        if (!reader.parse(text, text + inLen, body)) {
            return false;
        }
    } catch (const std::exception&) {
        // The reader throws on input nested too deep for it.
        return false;
    }
    // Must precede the lookup by name, which JsonCpp permits only on an object or null.
    if (!body.isObject()) {
        return false;
    }
    // On a non-const value, a missing key is added as null, so a body without it passes.
    const Json::Value& signalId = body["signal_id"];
    return !signalId.isArray() && !signalId.isObject();
}

int PutOutput(const void* bytes, std::size_t size, void* out, int outLen, int& outSize) {
    // Set before the checks, so a caller whose buffer is too small still learns the size needed.
    outSize = static_cast<int>(size);
    // A negative outLen is ruled out before the cast, which would turn it into a huge size.
    if (out == nullptr || outLen < 0 || static_cast<std::size_t>(outLen) < size) {
        return -1;
    }
    std::memcpy(out, bytes, size);
    return 0;
}

}  // namespace kt9
