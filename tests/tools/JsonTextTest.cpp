#include "tools/host/sinks/JsonText.h"

#include <json/writer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace kt9::host {
namespace {

// What jsoncpp's compact writer makes of `value`: the text the event lines
// always had.
std::string JsoncppText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

TEST(JsonTextTest, WritesWhatJsoncppWrites) {
    Json::Value object(Json::objectValue);
    object["1#回风温度"] = 23.5;
    object["reals"].append(0.1);
    object["reals"].append(static_cast<double>(12.1F));
    object["reals"].append(1e300);
    object["reals"].append(-0.0);
    object["reals"].append(0.0);
    object["reals"].append(380.0);
    object["ints"].append(-7);
    object["ints"].append(Json::UInt64(std::numeric_limits<std::uint64_t>::max()));
    object["ints"].append(Json::Int64(std::numeric_limits<std::int64_t>::min()));
    object["texts"].append("quote \" backslash \\ slash / tab \t newline \n");
    object["texts"].append(std::string("nul \0 bell \a escape \x1b del \x7f", 29));
    object["texts"].append("开启 °C");
    object["empty"] = Json::Value(Json::objectValue);
    object["none"] = Json::Value(Json::arrayValue);
    object["flags"]["on"] = true;
    object["flags"]["off"] = false;
    object["flags"]["null"] = Json::Value();
    object["Z"] = 1;
    object["a"] = 2;
    for (const Json::Value& value :
         {object, Json::Value(), Json::Value("text"), Json::Value(1.5), Json::Value(true)}) {
        std::string text;
        AppendJson(value, text);
        EXPECT_EQ(text, JsoncppText(value));
    }
}

TEST(JsonTextTest, AnObjectsMembersComeInKeyOrder) {
    JsonObject object;
    object["unit"] = std::string("crac-2");
    object["cycle"] = 3;
    object["value"] = 16.5F;
    object["id2"] = "b";
    object["id"] = "a";
    object["active"] = true;
    object["size"] = 551U;
    object["data"] = Json::Value();
    JsonObject inner;
    inner["p50"] = 2.0;
    inner["min"] = 1.0;
    object["latency_ms"] = inner;
    EXPECT_EQ(object.Text(),
              R"({"active":true,"cycle":3,"data":null,"id":"a","id2":"b",)"
              R"("latency_ms":{"min":1.0,"p50":2.0},"size":551,"unit":"crac-2","value":16.5})");
}

}  // namespace
}  // namespace kt9::host
