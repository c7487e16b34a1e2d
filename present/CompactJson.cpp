#include "present/CompactJson.h"

#include "record/NumberTexts.h"

#include <json/writer.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace kt9 {
namespace {

// Longer texts are escaped every time; the snapshot's are far shorter.
constexpr std::size_t kLongestRemembered = 256;
// A bound on what the cache keeps, should the texts keep changing.
constexpr std::size_t kMostRemembered = 4096;
// The whole snapshot writes about 11 KB: one allocation covers it.
constexpr std::size_t kSnapshotTextRoom = 16384;

std::string EscapedOnce(std::string_view text) {
    if (text.find('\0') == std::string_view::npos) {
        return Json::valueToQuotedString(std::string(text).c_str());
    }
    // Only the writer's own escaping keeps an embedded NUL.
    std::string quoted =
        Json::FastWriter().write(Json::Value(text.data(), text.data() + text.size()));
    quoted.pop_back();
    return quoted;
}

// Cached by where the text lies: keys and literal texts stay put from one
// round to the next. The text itself is compared too, since the storage of a
// text that is gone may be reused for another.
struct Remembered {
    std::string text;
    std::string quoted;
};

void AppendQuoted(const char* begin, const char* end, std::string& out) {
    const std::string_view text(begin, static_cast<std::size_t>(end - begin));
    if (text.size() > kLongestRemembered) {
        out += EscapedOnce(text);
        return;
    }
    thread_local std::unordered_map<const char*, Remembered> remembered;
    auto found = remembered.find(begin);
    if (found == remembered.end()) {
        if (remembered.size() >= kMostRemembered) {
            remembered.clear();
        }
        found = remembered.emplace(begin, Remembered{}).first;
    }
    Remembered& entry = found->second;
    // A quoted text is never empty, so an empty one marks a new entry.
    if (entry.quoted.empty() || entry.text != text) {
        entry.text.assign(text);
        entry.quoted = EscapedOnce(text);
    }
    out += entry.quoted;
}

// "%.17g" with ".0" added to whole numbers, as the JSON library writes reals.
char* WriteReal(double value, char* first, char* last) {
    char* end = std::to_chars(first, last, value, std::chars_format::general, 17).ptr;
    if (std::string_view(first, static_cast<std::size_t>(end - first)).find_first_of(".e") ==
        std::string_view::npos) {
        *end++ = '.';
        *end++ = '0';
    }
    return end;
}

void AppendReal(double value, std::string& out) {
    if (!std::isfinite(value)) {
        out += Json::valueToString(value);
        return;
    }
    // "-2.2250738585072014e-308", the longest form, has 24 characters.
    thread_local NumberTexts<double, 32> texts;
    out += texts.Text(value, WriteReal);
}

void AppendValue(const Json::Value& value, std::string& out) {
    switch (value.type()) {
        case Json::nullValue: out += "null"; break;
        case Json::intValue: out += Json::valueToString(value.asLargestInt()); break;
        case Json::uintValue: out += Json::valueToString(value.asLargestUInt()); break;
        case Json::realValue: AppendReal(value.asDouble(), out); break;
        case Json::booleanValue: out += value.asBool() ? "true" : "false"; break;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            if (value.getString(&begin, &end)) {
                AppendQuoted(begin, end, out);
            }
            break;
        }
        case Json::arrayValue: {
            out += '[';
            for (Json::ArrayIndex index = 0; index < value.size(); ++index) {
                if (index > 0) {
                    out += ',';
                }
                AppendValue(value[index], out);
            }
            out += ']';
            break;
        }
        case Json::objectValue: {
            out += '{';
            const auto first = value.begin();
            const auto last = value.end();
            for (auto member = first; member != last; ++member) {
                if (member != first) {
                    out += ',';
                }
                const char* nameEnd = nullptr;
                const char* name = member.memberName(&nameEnd);
                AppendQuoted(name, nameEnd, out);
                out += ':';
                AppendValue(*member, out);
            }
            out += '}';
            break;
        }
    }
}

}  // namespace

std::string CompactJson(const Json::Value& value) {
    std::string out;
    out.reserve(kSnapshotTextRoom);
    AppendValue(value, out);
    out += '\n';
    return out;
}

}  // namespace kt9
