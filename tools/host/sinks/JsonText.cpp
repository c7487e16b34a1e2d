#include "tools/host/sinks/JsonText.h"

#include <json/writer.h>

#include <algorithm>
#include <cstring>

namespace kt9::host {

void AppendQuoted(const std::string& text, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4U];
                    out += kHex[byte & 0xFU];
                } else {
                    out += c;
                }
            }
        }
    }
    out += '"';
}

void AppendJson(const Json::Value& value, std::string& out) {
    switch (value.type()) {
        case Json::nullValue: out += "null"; break;
        case Json::intValue: out += std::to_string(value.asLargestInt()); break;
        case Json::uintValue: out += std::to_string(value.asLargestUInt()); break;
        case Json::realValue: out += Json::valueToString(value.asDouble()); break;
        case Json::booleanValue: out += value.asBool() ? "true" : "false"; break;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            value.getString(&begin, &end);
            AppendQuoted(std::string(begin, end), out);
            break;
        }
        case Json::arrayValue: {
            out += '[';
            for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
                out += i == 0 ? "" : ",";
                AppendJson(value[i], out);
            }
            out += ']';
            break;
        }
        case Json::objectValue: {
            out += '{';
            bool first = true;
            for (auto member = value.begin(); member != value.end(); ++member) {
                out += first ? "" : ",";
                first = false;
                AppendQuoted(member.name(), out);
                out += ':';
                AppendJson(*member, out);
            }
            out += '}';
            break;
        }
    }
}

std::string JsonObject::Text() const {
    std::vector<const std::pair<const char*, std::string>*> sorted;
    sorted.reserve(members_.size());
    for (const auto& member : members_) {
        sorted.push_back(&member);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const auto* a, const auto* b) { return std::strcmp(a->first, b->first) < 0; });
    std::string text = "{";
    for (const auto* member : sorted) {
        text += text.size() == 1 ? "" : ",";
        AppendQuoted(member->first, text);
        text += ':';
        text += member->second;
    }
    return text + "}";
}

}  // namespace kt9::host
