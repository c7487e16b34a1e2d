/*
 * Reports where a device would stumble over the alarm limits or alarm ids in its settings.
 * CheckThresholds tests the shape of the section first, then hands its items to the limit check in
 * mode 5 and to the alarm id check otherwise. Both build an ItemCheck per item, which holds the
 * item's key path, turns away values that are not objects and appends each finding to the caller's
 * problem list. Once the section is known to be an object, a finding ends at most the checks of
 * its own item, so one pass shows many mistakes.
 */
#include "tools/host/check/ThresholdCheck.h"

#include "config/SettingsFields.h"
#include "config/SettingsText.h"
#include "config/ThresholdFields.h"
#include "record/SignalTable.h"
#include "tools/host/check/IdRegistry.h"
#include "tools/host/check/Utf8.h"

#include <json/value.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

namespace kt9::host {
namespace {

constexpr const char* kSection = "thresholdSetting";
// Fields that name or identify a signal: texts a host stores and shows.
constexpr std::array<const char*, 4> kTextFields{"SignalName", "ID", "NMAlarmID", "SignalNumber"};
// The parts of a mode-3 alarm id, in order.
constexpr std::array<const char*, 3> kAlarmIdParts{"NMAlarmID", "ID", "SignalNumber"};
constexpr int kMaxLevel = 255;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// A stream prints up to six significant digits without padding zeros, so 0.5 shows as "0.5" where
// std::to_string would give "0.500000".
std::string FloatText(float value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// True when only blanks follow `end`: the conversion took the whole text.
bool OnlyBlanksFrom(const char* end) {
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    return *end == '\0';
}

// The device converts these texts with strtod and keeps a float.
std::optional<std::string> NumberProblem(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // `end` still at `begin` means nothing was converted, as with an empty text; the second test
    // catches trailing text, as in "12abc".
    if (end == begin || !OnlyBlanksFrom(end)) {
        return Quoted(text) + " is not a number: the device reads it as " +
               FloatText(DecimalFloat(text));
    }
    // strtod accepts "inf" and "nan", and turns an overflowing text such as "1e999" into infinity,
    // so all three end here.
    if (!std::isfinite(value)) {
        return Quoted(text) + " is not a finite number: the limit would never fire or never clear";
    }
    // A double holds 1e39, but FLT_MAX is about 3.4e38: the value passes the finite test above and
    // is lost only when narrowed to float.
    if (std::fabs(value) > FLT_MAX) {
        return Quoted(text) + " is beyond the range of a float: the device reads it as infinity";
    }
    return std::nullopt;
}

// The device converts levels with strtol; the framework takes 0..255.
std::optional<std::string> LevelProblem(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would make
    // a good level look out of range.
    errno = 0;
    const long level = std::strtol(begin, &end, 10);
    // "12.5" fails here, since strtol stops at the point; "300" passes and is caught by the range
    // test below.
    if (end == begin || !OnlyBlanksFrom(end)) {
        return Quoted(text) + " is not a whole number: the device reads level " +
               std::to_string(DecimalInt(text));
    }
    if (errno == ERANGE || level < 0 || level > kMaxLevel) {
        return "level " + text + " is outside 0.." + std::to_string(kMaxLevel);
    }
    return std::nullopt;
}

std::string Fails(const Json::LogicError& error) {
    return std::string("has no text: the device's settings fail here (") + error.what() + ")";
}

// A field counts as given when it holds anything but null or an empty text.
bool Given(const Json::Value& field) {
    // Arrays and objects count as given without being read as text, because asString would throw
    // on them.
    return !field.isNull() &&
           (!field.isConvertibleTo(Json::stringValue) || !field.asString().empty());
}

// The first of `keys` whose value has no text: the one the device fails on
// when it reads them in this order.
std::string FirstWithoutText(const Json::Value& item, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (item[key].isArray() || item[key].isObject()) {
            return key;
        }
    }
    // No key is to blame; Report takes the empty name as the item itself.
    return "";
}

// The checks of one item, with the key path its findings are filed under. It keeps references to
// the file name, the item and the problem list, so all three must outlive it; its const methods
// still append to that list.
class ItemCheck {
public:
    ItemCheck(const std::string& file, const std::string& key, const Json::Value& item,
              std::vector<ConfigProblem>& problems)
        : file_(file), path_(KeyPath(kSection, key)), item_(item), problems_(problems) {}

    void Report(const std::string& field, const std::string& problem) const {
        problems_.push_back(
            ConfigProblem{file_, field.empty() ? path_ : KeyPath(path_, field), problem});
    }

    // Reports what is wrong with the item as a whole; false when the device
    // skips it.
    bool Usable() const {
        // A bad key is reported but does not make the item unusable, so its fields are checked as
        // well.
        if (!IsValidUtf8(path_)) {
            Report("", "the item key is not valid UTF-8");
        }
        // This must come before any field is looked up: jsoncpp's lookup by name accepts only
        // objects and null.
        if (!item_.isObject()) {
            Report("", "not an object: the device skips it");
            return false;
        }
        CheckTexts();
        return true;
    }

    void CheckTexts() const {
        for (const char* field : kTextFields) {
            const Json::Value& value = item_[field];
            // Only real strings are tested; numbers and missing fields pass, and arrays or objects
            // are left to the later reads that throw on them.
            if (value.isString() && !IsValidUtf8(value.asString())) {
                Report(field, "not valid UTF-8");
            }
        }
    }

    // The limit as the device reads it, then its values.
    void CheckLimit(const ThresholdFields& limit) const {
        std::optional<std::array<std::string, 3>> texts;
        try {
            texts = LimitTexts(item_, limit.valueKey, limit.recoverKey, limit.levelKey);
        } catch (const Json::LogicError& error) {
            // The exception does not name its field, so the keys are searched again in the order
            // LimitTexts was given them.
            Report(FirstWithoutText(item_, {limit.valueKey, limit.recoverKey, limit.levelKey}),
                   Fails(error));
            return;
        }
        if (!texts) {
            // A limit with none of its three fields given is simply not set and stays silent; one
            // with only some of them is reported as incomplete.
            if (Given(item_[limit.valueKey]) || Given(item_[limit.recoverKey]) ||
                Given(item_[limit.levelKey])) {
                Report(limit.valueKey, std::string("the limit lacks one of ") + limit.valueKey +
                                           ", " + limit.recoverKey + " and " + limit.levelKey +
                                           ": the device skips it");
            }
            return;
        }
        const auto& [valueText, recoverText, levelText] = *texts;
        // Both numbers are tested before either is reported, so one pass shows the mistakes in
        // both, and the results are kept to decide whether the two can be compared.
        const auto valueProblem = NumberProblem(valueText);
        const auto recoverProblem = NumberProblem(recoverText);
        if (valueProblem) {
            Report(limit.valueKey, *valueProblem);
        }
        if (recoverProblem) {
            Report(limit.recoverKey, *recoverProblem);
        }
        if (const auto levelProblem = LevelProblem(levelText)) {
            Report(limit.levelKey, *levelProblem);
        }
        // A limit that is not a usable number would make the comparison below meaningless. A bad
        // level does not stop it, as the level plays no part there.
        if (valueProblem || recoverProblem) {
            return;
        }
        // Compared as floats, as the device keeps them: two texts that differ only beyond float
        // precision count as equal.
        const float threshold = DecimalFloat(valueText);
        const float recover = DecimalFloat(recoverText);
        // The recover value must lie on the quiet side of the threshold or on it. For an upper
        // limit of 80, recovering at 85 is reported while 80 and 75 pass; for a lower limit of 10,
        // recovering at 8 is reported.
        if (limit.upper ? recover > threshold : recover < threshold) {
            Report(limit.recoverKey, recoverText + " is " + (limit.upper ? "above " : "below ") +
                                         limit.valueKey + " " + valueText +
                                         ": the alarm would flap");
        }
    }

    const std::string& Path() const { return path_; }

private:
    const std::string& file_;
    std::string path_;
    const Json::Value& item_;
    std::vector<ConfigProblem>& problems_;
};

// Mode 5: the limits of each item, keyed by its signal.
void CheckLimitItems(const Json::Value& items, const std::string& file,
                     std::vector<ConfigProblem>& problems) {
    // One registry serves the whole section, so it sees the ids of different items together.
    IdRegistry ids(file, problems);
    std::map<std::string, std::string> signals;  // signal name -> key path of its item
    for (const auto& key : items.getMemberNames()) {
        const Json::Value& item = items[key];
        const ItemCheck check(file, key, item, problems);
        if (!check.Usable()) {
            continue;
        }
        std::optional<std::pair<std::string, std::string>> idAndName;
        try {
            idAndName = ItemIdAndName(item);
        } catch (const Json::LogicError& error) {
            // The keys are listed in the order ID, then SignalName, so when both lack a text the
            // finding names ID.
            check.Report(FirstWithoutText(item, {"ID", "SignalName"}), Fails(error));
            continue;
        }
        if (!idAndName) {
            check.Report("", "lacks \"ID\" or \"SignalName\": the device skips it");
            continue;
        }
        const auto& [id, name] = *idAndName;
        // An unknown signal does not end the item: its id and limits are still checked.
        if (FindNumericSignal(name) == nullptr) {
            check.Report("SignalName", Quoted(name) + " is no numeric snapshot signal");
        }
        // emplace keeps the first entry, so with three items on one signal both the second and the
        // third are reported against the first.
        const auto [first, added] = signals.emplace(name, check.Path());
        if (!added) {
            check.Report("SignalName", Quoted(name) + " is also set by " + first->second +
                                           ": the later item replaces it");
        }
        // Items skipped above never get here, so their ids are not entered.
        ids.Use(id, KeyPath(check.Path(), "ID"));
        for (const auto& limit : kThresholdFields) {
            check.CheckLimit(limit);
        }
    }
}

// Mode 3: the parts of each item's alarm id.
void CheckAlarmIdItems(const Json::Value& items, const std::string& file,
                       std::vector<ConfigProblem>& problems) {
    for (const auto& key : items.getMemberNames()) {
        const Json::Value& item = items[key];
        const ItemCheck check(file, key, item, problems);
        if (!check.Usable()) {
            continue;
        }
        for (const char* field : kTextFields) {
            try {
                // Called only for the exception it may throw; its text is dropped. The try block
                // sits inside the loop so that a bad field does not hide the next one.
                FieldText(item, field);
            } catch (const Json::LogicError& error) {
                check.Report(field, Fails(error));
            }
        }
        for (const char* part : kAlarmIdParts) {
            // A missing member and an explicit null look the same here. An array or object is not
            // null, so it is reported once, by the loop above.
            if (item[part].isNull()) {
                check.Report(part, "missing: the alarm id has an empty part there");
            }
        }
    }
}

}  // namespace

std::string CheckThresholds(const Json::Value& settings, const std::string& file, int mode,
                            std::vector<ConfigProblem>& problems) {
    std::string summary = "mode " + std::to_string(mode) + ", " + file;
    const Json::Value& items = settings[kSection];
    // Tested before the general case because a filled array has its own message in mode 3. An
    // empty array, or an array in mode 5, falls through to the next test.
    if (mode == 3 && items.isArray() && !items.empty()) {
        problems.push_back(ConfigProblem{
            file, kSection, "an array, not an object: the device's settings fail here"});
        return summary;
    }
    if (!items.isObject()) {
        problems.push_back(
            ConfigProblem{file, kSection, "missing or not an object: the device reads no item"});
        return summary;
    }
    if (mode == 5) {
        CheckLimitItems(items, file, problems);
    } else {
        CheckAlarmIdItems(items, file, problems);
    }
    // The count takes in every member of the section, also those reported as skipped.
    return summary + ": " + std::to_string(items.size()) + " threshold items";
}

}  // namespace kt9::host
