#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

namespace kt9::testing {

// Settings written in a test; a typo in them fails the test, not the device.
inline Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    std::string errors;
    const Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
        ADD_FAILURE() << "bad test JSON: " << errors;
    }
    return value;
}

}  // namespace kt9::testing
