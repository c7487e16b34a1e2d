#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kt9::host {

// `value` as jsoncpp's compact writer (UTF-8 kept, 17 significant digits)
// writes it, without its stream and its copies: an event line costs a few
// microseconds instead of tens.
void AppendJson(const Json::Value& value, std::string& out);
// `text` as a JSON string, quotes included, escaped as jsoncpp escapes it.
void AppendQuoted(const std::string& text, std::string& out);

// The members of one JSON object, written out in key order as jsoncpp does.
class JsonObject {
public:
    class Member {
    public:
        explicit Member(std::string& text) : text_(text) {}

        template <typename T>
        void operator=(const T& value) {  // NOLINT: assigns the member's text
            text_.clear();
            if constexpr (std::is_same_v<T, bool>) {
                text_ = value ? "true" : "false";
            } else if constexpr (std::is_integral_v<T>) {
                text_ = std::to_string(value);
            } else if constexpr (std::is_floating_point_v<T>) {
                AppendJson(Json::Value(static_cast<double>(value)), text_);
            } else if constexpr (std::is_same_v<T, JsonObject>) {
                text_ = value.Text();
            } else if constexpr (std::is_same_v<T, Json::Value>) {
                AppendJson(value, text_);
            } else {
                AppendQuoted(std::string(value), text_);
            }
        }

    private:
        std::string& text_;
    };

    // `key` must outlive the object (a literal).
    Member operator[](const char* key) {
        members_.emplace_back(key, std::string());
        return Member(members_.back().second);
    }
    std::string Text() const;

private:
    std::vector<std::pair<const char*, std::string>> members_;
};

}  // namespace kt9::host
