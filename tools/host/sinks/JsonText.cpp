#include "tools/host/sinks/JsonText.h"

#include "tools/host/sinks/ValidUtf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace kt9::host::json_text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

bool Plain(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

void AppendEscaped(std::string& out, char c) {
    switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            const auto code = static_cast<unsigned char>(c);
            const char hex[] = {'\\', 'u', '0', '0', kHex[code >> 4], kHex[code & 0xF]};
            out.append(hex, sizeof hex);
        }
    }
}

template <typename T>
void AppendNumber(std::string& out, T value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void AppendObject(std::string& out, const Json::Value& value) {
    out += '{';
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) {
            out += ',';
        }
        first = false;
        const char* end = nullptr;
        const char* name = it.memberName(&end);
        AppendString(out, std::string_view(name, static_cast<std::size_t>(end - name)));
        out += ':';
        AppendValue(out, *it);
    }
    out += '}';
}

void AppendArray(std::string& out, const Json::Value& value) {
    out += '[';
    const Json::ArrayIndex size = value.size();
    for (Json::ArrayIndex i = 0; i < size; ++i) {
        if (i > 0) {
            out += ',';
        }
        AppendValue(out, value[i]);
    }
    out += ']';
}

}  // namespace

// Runs of bytes that stay as they are leave in one append: a character
// at a time cost more than the rest of an event.
void AppendString(std::string& out, std::string_view text) {
    out += '"';
    std::size_t kept = 0;  // text before it is in `out`
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (Plain(byte)) {
            ++at;
            continue;
        }
        const std::size_t length = byte < 0x80 ? 0 : Utf8SequenceLength(text, at);
        if (length != 0) {
            at += length;
            continue;
        }
        out.append(text.data() + kept, at - kept);
        if (byte < 0x80) {
            AppendEscaped(out, text[at]);
        } else {
            out += kUtf8Replacement;
        }
        kept = ++at;
    }
    out.append(text.data() + kept, at - kept);
    out += '"';
}

void AppendAscii(std::string& out, std::string_view text) {
    out += '"';
    out += text;
    out += '"';
}

void AppendInt(std::string& out, std::int64_t value) {
    AppendNumber(out, value);
}

void AppendUInt(std::string& out, std::uint64_t value) {
    AppendNumber(out, value);
}

// jsoncpp's 17 significant digits, ".0" on whole numbers, and its spelling
// of what JSON cannot hold.
void AppendReal(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "null";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-1e+9999" : "1e+9999";
        return;
    }
    char digits[32];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 17);
    const std::string_view text(digits, static_cast<std::size_t>(result.ptr - digits));
    out += text;
    if (text.find_first_of(".e") == std::string_view::npos) {
        out += ".0";
    }
}

void AppendBool(std::string& out, bool value) {
    out += value ? "true" : "false";
}

void AppendNull(std::string& out) {
    out += "null";
}

void AppendValue(std::string& out, const Json::Value& value) {
    switch (value.type()) {
        case Json::nullValue: AppendNull(out); break;
        case Json::intValue: AppendInt(out, value.asLargestInt()); break;
        case Json::uintValue: AppendUInt(out, value.asLargestUInt()); break;
        case Json::realValue: AppendReal(out, value.asDouble()); break;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            value.getString(&begin, &end);
            AppendString(out, std::string_view(begin, static_cast<std::size_t>(end - begin)));
            break;
        }
        case Json::booleanValue: AppendBool(out, value.asBool()); break;
        case Json::arrayValue: AppendArray(out, value); break;
        case Json::objectValue: AppendObject(out, value); break;
    }
}

// In one append where the key fits the buffer, as this program's keys do.
void AppendKey(std::string& out, std::string_view key) {
    char text[32];
    const std::size_t comma = out.back() != '{' ? 1 : 0;
    const std::size_t size = comma + key.size() + 3;
    if (size > sizeof text) {
        out.append(comma, ',');
        AppendAscii(out, key);
        out += ':';
        return;
    }
    text[0] = ',';
    text[comma] = '"';
    key.copy(text + comma + 1, key.size());
    text[size - 2] = '"';
    text[size - 1] = ':';
    out.append(text, size);
}

}  // namespace kt9::host::json_text
