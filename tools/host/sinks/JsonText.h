#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kt9::host {

// Compact JSON appended straight to a string, byte for byte what jsoncpp's
// compact StreamWriter (emitUTF8) writes after ValidUtf8(), without building
// a Json::Value or a stream for each event.
namespace json_text {

// `text` quoted and escaped; bytes that are not well-formed UTF-8 become U+FFFD.
void AppendString(std::string& out, std::string_view text);
// Fixed ASCII text that needs no escaping, quoted.
void AppendAscii(std::string& out, std::string_view text);
void AppendInt(std::string& out, std::int64_t value);
void AppendUInt(std::string& out, std::uint64_t value);
void AppendReal(std::string& out, double value);
void AppendBool(std::string& out, bool value);
void AppendNull(std::string& out);
void AppendValue(std::string& out, const Json::Value& value);
// `"key":`, after a comma unless it is the object's first member.
void AppendKey(std::string& out, std::string_view key);

}  // namespace json_text
}  // namespace kt9::host
