/*
 * Serializes strings, numbers and whole Json::Value trees as compact JSON at the end of a
 * TextBuffer. AppendValue picks the writer by type and recurses through AppendObject and
 * AppendArray, so stack use grows with the nesting depth. Strings are checked for UTF-8 and
 * escaped on the way. Numbers go through std::to_chars, which ignores the locale. No state is kept
 * between calls.
 */
#include "tools/host/sinks/JsonText.h"

#include "tools/host/sinks/ValidUtf8.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace kt9::host::json_text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// 1 for an ASCII character JSON takes as it is, 0 for one it escapes: a
// table costs half the instructions of the comparisons.
constexpr auto kPlain = [] {
    // The entries below 0x20 stay 0 from this initializer, so control characters are escaped; 0x7F
    // counts as plain. AppendString also uses the entry as the number of bytes to step over.
    std::array<std::uint8_t, 0x80> plain{};
    for (int c = 0x20; c < 0x80; ++c) {
        plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\' ? 1 : 0;
    }
    return plain;
}();

void AppendEscaped(TextBuffer& out, char c) {
    switch (c) {
        case '"': out.Append("\\\""); break;
        case '\\': out.Append("\\\\"); break;
        case '\b': out.Append("\\b"); break;
        case '\f': out.Append("\\f"); break;
        case '\n': out.Append("\\n"); break;
        case '\r': out.Append("\\r"); break;
        case '\t': out.Append("\\t"); break;
        default: {
            const auto code = static_cast<unsigned char>(c);
            const char hex[] = {'\\', 'u', '0', '0', kHex[code >> 4], kHex[code & 0xF]};
            out.Append(hex, sizeof hex);
        }
    }
}

template <typename T>
void AppendNumber(TextBuffer& out, T value) {
    // The longest 64-bit integer takes 20 characters, sign included, so to_chars cannot run out of
    // room and its error code needs no check.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.Append(digits, static_cast<std::size_t>(result.ptr - digits));
}

void AppendObject(TextBuffer& out, const Json::Value& value) {
    out.Append('{');
    const auto begin = value.begin();
    const auto end = value.end();
    for (auto it = begin; it != end; ++it) {
        if (it != begin) {
            out.Append(',');
        }
        const char* nameEnd = nullptr;
        // The name comes with its end pointer, so a key with a zero byte inside is written whole.
        const char* name = it.memberName(&nameEnd);
        AppendString(out, std::string_view(name, static_cast<std::size_t>(nameEnd - name)));
        out.Append(':');
        AppendValue(out, *it);
    }
    out.Append('}');
}

void AppendArray(TextBuffer& out, const Json::Value& value) {
    out.Append('[');
    const Json::ArrayIndex size = value.size();
    for (Json::ArrayIndex i = 0; i < size; ++i) {
        if (i > 0) {
            out.Append(',');
        }
        AppendValue(out, value[i]);
    }
    out.Append(']');
}

}  // namespace

// Runs of bytes that stay as they are leave in one append: a character
// at a time cost more than the rest of an event.
void AppendString(TextBuffer& out, std::string_view text) {
    out.Append('"');
    std::size_t kept = 0;  // text before it is in `out`
    std::size_t at = 0;
    // Each turn copies one run of unchanged bytes, then replaces the one byte that stopped it. For
    // a"b the run stops at 1, a goes out, then \", `kept` and `at` become 2, and the next turn
    // copies b and ends.
    for (;;) {
        while (at < text.size()) {
            const auto byte = static_cast<unsigned char>(text[at]);
            // Zero stops the run: an ASCII character to escape, or a byte that starts no
            // well-formed sequence.
            const std::size_t length = byte < 0x80 ? kPlain[byte] : Utf8SequenceLength(text, at);
            if (length == 0) {
                break;
            }
            at += length;
        }
        // The run may be empty, as between two escaped characters or for empty text.
        out.Append(text.data() + kept, at - kept);
        if (at == text.size()) {
            break;
        }
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            AppendEscaped(out, text[at]);
        } else {
            out.Append(kUtf8Replacement);
        }
        // Only one byte is skipped, so each byte rejected in its turn gets its own replacement:
        // two stray 0xFF bytes give two U+FFFD.
        kept = ++at;
    }
    out.Append('"');
}

void AppendInt(TextBuffer& out, std::int64_t value) {
    AppendNumber(out, value);
}

void AppendUInt(TextBuffer& out, std::uint64_t value) {
    AppendNumber(out, value);
}

// jsoncpp's 17 significant digits, ".0" on whole numbers, and its spelling
// of what JSON cannot hold.
void AppendReal(TextBuffer& out, double value) {
    // NaN has to be caught first: it fails each comparison below and would be printed as a bare
    // nan, which is not JSON.
    if (std::isnan(value)) {
        AppendNull(out);
        return;
    }
    if (std::isinf(value)) {
        out.Append(value < 0 ? std::string_view("-1e+9999") : std::string_view("1e+9999"));
        return;
    }
    // Whole numbers, as many limits and readings are, go the integer way
    // (~60 instructions instead of ~750): 17 digits show them whole.
    if (std::fabs(value) < 1e15) {
        // The bound keeps this cast within the range of int64_t. 3.0 comes back equal and is
        // written 3.0; 2.5 becomes 2, differs, and goes on to the general way.
        const auto whole = static_cast<std::int64_t>(value);
        if (static_cast<double>(whole) == value) {
            // Negative zero turns into integer 0 and would lose its sign; it is written -0.0.
            if (whole == 0 && std::signbit(value)) {
                out.Append('-');
            }
            AppendInt(out, whole);
            out.Append(".0");
            return;
        }
    }
    // Room enough for a sign, 17 digits, the point and the exponent. 0.1 comes out as
    // 0.10000000000000001.
    char digits[32];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 17);
    const std::string_view text(digits, static_cast<std::size_t>(result.ptr - digits));
    out.Append(text);
    // Whole numbers from 1e15 up still arrive here: 1e15 prints as 1000000000000000 and gets ".0",
    // so that it reads back as a real, while 1e17 prints as 1e+17 and stays.
    if (text.find_first_of(".e") == std::string_view::npos) {
        out.Append(".0");
    }
}

void AppendValue(TextBuffer& out, const Json::Value& value) {
    switch (value.type()) {
        case Json::nullValue: AppendNull(out); break;
        case Json::intValue: AppendInt(out, value.asLargestInt()); break;
        case Json::uintValue: AppendUInt(out, value.asLargestUInt()); break;
        case Json::realValue: AppendReal(out, value.asDouble()); break;
        case Json::stringValue: {
            // The pointers lead into `value` itself: nothing is copied, and zero bytes inside the
            // string count as text.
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

}  // namespace kt9::host::json_text
