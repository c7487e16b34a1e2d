#pragma once

#include <json/value.h>

#include <array>
#include <optional>
#include <string>
#include <utility>

namespace kt9 {

// How the device reads its own settings, step by step, so that kt9-host's
// check reads them the same way. Texts are the JSON library's text of a
// member; an array or an object has none and throws Json::LogicError, which
// leaves the device's InitSetting.

// "appSetting" / "b_mode" as a decimal number, or nothing when "appSetting"
// is no object or "b_mode" is absent or null.
std::optional<int> ModeSetting(const Json::Value& settings);

// The text of `item[key]`, or nothing when it is absent or null.
std::optional<std::string> FieldText(const Json::Value& item, const char* key);

// "ID" and "SignalName" of a mode-5 item when both are present and not
// empty; otherwise the device skips the item.
std::optional<std::pair<std::string, std::string>> ItemIdAndName(const Json::Value& item);

// Value, recover and level texts of one limit of an item when all three are
// present and not empty; otherwise the device skips the limit.
std::optional<std::array<std::string, 3>> LimitTexts(const Json::Value& item, const char* valueKey,
                                                     const char* recoverKey, const char* levelKey);

}  // namespace kt9
