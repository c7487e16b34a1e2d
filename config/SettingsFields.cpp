#include "config/SettingsFields.h"

#include "config/SettingsText.h"

namespace kt9 {

std::optional<int> ModeSetting(const Json::Value& settings) {
    const Json::Value& appSetting = settings["appSetting"];
    if (!appSetting.isObject() || appSetting["b_mode"].isNull()) {
        return std::nullopt;
    }
    // Sites write the mode as a number or as text; both go through strtol.
    return DecimalInt(appSetting["b_mode"].asString());
}

std::optional<std::string> FieldText(const Json::Value& item, const char* key) {
    const Json::Value& field = item[key];
    if (field.isNull()) {
        return std::nullopt;
    }
    return field.asString();
}

std::optional<std::pair<std::string, std::string>> ItemIdAndName(const Json::Value& item) {
    auto id = FieldText(item, "ID");
    if (!id || id->empty()) {
        return std::nullopt;
    }
    auto name = FieldText(item, "SignalName");
    if (!name || name->empty()) {
        return std::nullopt;
    }
    return std::pair{std::move(*id), std::move(*name)};
}

std::optional<std::array<std::string, 3>> LimitTexts(const Json::Value& item, const char* valueKey,
                                                     const char* recoverKey, const char* levelKey) {
    // A limit counts only with all three fields; a partial one is left out whole.
    const std::array<const char*, 3> keys{valueKey, recoverKey, levelKey};
    for (const char* key : keys) {
        if (item[key].isNull()) {
            return std::nullopt;
        }
    }
    // Texts are taken in order and the first empty one ends the reading, so
    // an array after an empty text is never converted.
    std::array<std::string, 3> texts;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        texts[i] = item[keys[i]].asString();
        if (texts[i].empty()) {
            return std::nullopt;
        }
    }
    return texts;
}

}  // namespace kt9
