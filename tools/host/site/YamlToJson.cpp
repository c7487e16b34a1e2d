#include "tools/host/site/YamlToJson.h"

#include <yaml-cpp/yaml.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace kt9::host {
namespace {

// The plain scalars YAML's core schema reads as true, false and null.
constexpr std::array<const char*, 3> kTrue{"true", "True", "TRUE"};
constexpr std::array<const char*, 3> kFalse{"false", "False", "FALSE"};
constexpr std::array<const char*, 5> kNull{"", "~", "null", "Null", "NULL"};

template <std::size_t N>
bool OneOf(const std::string& text, const std::array<const char*, N>& names) {
    for (const char* name : names) {
        if (text == name) {
            return true;
        }
    }
    return false;
}

Json::Value PlainScalar(const std::string& text) {
    if (OneOf(text, kTrue)) {
        return Json::Value(true);
    }
    if (OneOf(text, kFalse)) {
        return Json::Value(false);
    }
    if (OneOf(text, kNull)) {
        return Json::Value(Json::nullValue);
    }
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long whole = std::strtoll(begin, &end, 10);
    if (end != begin && *end == '\0' && errno == 0) {
        return Json::Value(static_cast<Json::Int64>(whole));
    }
    // Decimal notation only: strtod would also take hex, "inf" and "nan".
    if (text.find_first_not_of("0123456789+-.eE") != std::string::npos) {
        return Json::Value(text);
    }
    errno = 0;
    const double number = std::strtod(begin, &end);
    if (end != begin && *end == '\0' && errno == 0) {
        return Json::Value(number);
    }
    return Json::Value(text);
}

// A site file's values are a few scalars; aliases could make a small file
// stand for a huge tree, so conversion stops after this many nodes.
constexpr int kMaxNodes = 1000;

Json::Value Convert(const YAML::Node& node, int& budget) {
    if (--budget < 0) {
        return Json::Value(Json::nullValue);
    }
    switch (node.Type()) {
        case YAML::NodeType::Map: {
            Json::Value object(Json::objectValue);
            for (const auto& entry : node) {
                const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : "";
                // yaml-cpp keeps repeated keys; a lookup finds the first.
                if (!object.isMember(key)) {
                    object[key] = Convert(entry.second, budget);
                }
            }
            return object;
        }
        case YAML::NodeType::Sequence: {
            Json::Value array(Json::arrayValue);
            for (const auto& item : node) {
                array.append(Convert(item, budget));
            }
            return array;
        }
        case YAML::NodeType::Scalar:
            // "!" marks a quoted scalar: text whatever it reads like.
            return node.Tag() == "!" ? Json::Value(node.Scalar()) : PlainScalar(node.Scalar());
        default: return Json::Value(Json::nullValue);
    }
}

}  // namespace

Json::Value YamlToJson(const YAML::Node& node) {
    int budget = kMaxNodes;
    return Convert(node, budget);
}

}  // namespace kt9::host
