#pragma once

#include "tools/host/sinks/TextBuffer.h"

#include <json/value.h>

#include <cstdint>
#include <string_view>

namespace kt9::host {

// Compact JSON appended straight to a buffer, byte for byte what jsoncpp's
// compact StreamWriter (emitUTF8) writes after ValidUtf8(), without building
// a Json::Value or a stream for each event.
namespace json_text {

// `text` quoted and escaped; bytes that are not well-formed UTF-8 become U+FFFD.
void AppendString(TextBuffer& out, std::string_view text);
void AppendInt(TextBuffer& out, std::int64_t value);
void AppendUInt(TextBuffer& out, std::uint64_t value);
void AppendReal(TextBuffer& out, double value);
void AppendValue(TextBuffer& out, const Json::Value& value);

// Fixed ASCII text that needs no escaping, quoted.
inline void AppendAscii(TextBuffer& out, std::string_view text) {
    out.Append('"');
    out.Append(text);
    out.Append('"');
}

inline void AppendBool(TextBuffer& out, bool value) {
    out.Append(value ? std::string_view("true") : std::string_view("false"));
}

inline void AppendNull(TextBuffer& out) {
    out.Append("null");
}

// `"key":` for a fixed ASCII key, after a comma unless it is the object's
// first member.
inline void AppendKey(TextBuffer& out, std::string_view key) {
    if (out.Back() != '{') {
        out.Append(',');
    }
    AppendAscii(out, key);
    out.Append(':');
}

}  // namespace json_text
}  // namespace kt9::host
