#include "present/CompactJson.h"

#include "present/SnapshotKeys.h"
#include "record/AlarmTable.h"
#include "record/NumberTexts.h"
#include "record/SignalTable.h"
#include "record/WordEncoding.h"

#include <json/writer.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace kt9 {
namespace {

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

// The escaped forms of the snapshot's fixed texts: its keys, the alarm names
// and the texts of state, on/off and alarm words. Escaping a Chinese text
// into \u sequences costs about 1,400 instructions, most of the writer's work
// without this table. Built once and only read afterwards, so devices and
// threads share it safely; keyed by the text itself.
using EscapedTexts = std::unordered_map<std::string_view, std::string>;

const EscapedTexts& FixedTexts() {
    static const EscapedTexts texts = [] {
        EscapedTexts escaped;
        const auto add = [&escaped](std::string_view text) {
            escaped.emplace(text, EscapedOnce(text));
        };
        for (const auto& signal : SnapshotSignals()) {
            add(signal.key);
        }
        for (const auto& alarm : kAlarms) {
            add(alarm.name);
            add(alarm.snapshotKey);
        }
        for (const std::uint16_t word : {0, 1, 2}) {
            add(StateText(word));
            add(AlarmText(word));
        }
        for (const std::uint16_t word : {0, 21, 23}) {
            add(OnOffText(word));
        }
        add(kAlertArrayKey);
        add(kStampKey);
        return escaped;
    }();
    return texts;
}

void AppendQuoted(const char* begin, const char* end, std::string& out) {
    const std::string_view text(begin, static_cast<std::size_t>(end - begin));
    const EscapedTexts& fixed = FixedTexts();
    const auto found = fixed.find(text);
    if (found != fixed.end()) {
        out += found->second;
    } else {
        out += EscapedOnce(text);
    }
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
