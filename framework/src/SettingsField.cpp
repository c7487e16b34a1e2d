/*
 * Checks single settings values and collects what is wrong with them instead of throwing. Member()
 * steps down the tree and extends the dotted path, a reader tests type and range before it
 * assigns, and failures end in Report(), which adds to the list shared by all fields made from the
 * same root. The JSON value and the list are held by reference, so both must outlive the field.
 */
#include "SettingsField.h"

#include <cfloat>
#include <cmath>
#include <sstream>
#include <utility>

namespace smd {
namespace {

// Shows the value that stays in force: with a target of 5, a range of 1 to 10 and an input of 12,
// ReadInt() reports "expected an integer from 1 to 10, keeping 5".
template <typename T>
std::string Keeping(const T& current) {
    std::ostringstream text;
    text << ", keeping " << current;
    return text.str();
}

}  // namespace

SettingsField::SettingsField(const Json::Value& value, std::string path,
                             std::vector<SettingsProblem>& problems)
    : value_(value), path_(std::move(path)), problems_(problems) {}

// A missing name gives the library's shared null value, so the reference stays valid and the
// readers report it. Call ExpectObject() first: looking up a name in a number or text throws.
SettingsField SettingsField::Member(const std::string& name) const {
    return SettingsField(value_[name], path_ + "." + name, problems_);
}

bool SettingsField::ExpectObject() const {
    return value_.isObject() || Report("expected an object, ignored");
}

bool SettingsField::ReadBool(bool& target) const {
    if (!value_.isBool()) {
        return Report("expected true or false" + Keeping(target ? "true" : "false"));
    }
    target = value_.asBool();
    return true;
}

bool SettingsField::ReadInt(int& target, int min, int max) const {
    // isInt() must come first, since asInt() throws on texts and on numbers outside int. A real
    // such as 5.0 passes, 5.5 does not.
    if (!value_.isInt() || value_.asInt() < min || value_.asInt() > max) {
        return Report("expected an integer from " + std::to_string(min) + " to " +
                      std::to_string(max) + Keeping(target));
    }
    target = value_.asInt();
    return true;
}

bool SettingsField::ReadUInt32(std::uint32_t& target) const {
    if (!value_.isUInt()) {
        return Report("expected an integer from 0 to 4294967295" + Keeping(target));
    }
    target = value_.asUInt();
    return true;
}

bool SettingsField::ReadFloat(float& target) const {
    // Beyond FLT_MAX the value would turn into infinity.
    if (!value_.isNumeric() || std::fabs(value_.asDouble()) > FLT_MAX) {
        return Report("expected a number" + Keeping(target));
    }
    target = value_.asFloat();
    return true;
}

bool SettingsField::ReadText(std::string& target) const {
    if (!value_.isString()) {
        return Report("expected a text" + Keeping("\"" + target + "\""));
    }
    target = value_.asString();
    return true;
}

bool SettingsField::Report(const std::string& problem) const {
    problems_.push_back(SettingsProblem{path_, problem});
    return false;
}

}  // namespace smd
