#include "tools/host/JsonEvents.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace kt9::host {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// What the events write, one line each.
std::string Emitted(const std::function<void(EventSink&)>& emit) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
    JsonEvents events(file.get());
    emit(events);
    std::rewind(file.get());
    std::string text;
    for (int c = std::fgetc(file.get()); c != EOF; c = std::fgetc(file.get())) {
        text += static_cast<char>(c);
    }
    return text;
}

struct EventCase {
    std::function<void(EventSink&)> emit;
    const char* line;
};

TEST(JsonEventsTest, EachEventIsOneLineWithItsFields) {
    Json::Value data(Json::objectValue);
    data["1#回风温度"] = 23.5;
    const EventCase cases[] = {
        {[](EventSink& s) { s.Round(1, "2024-03-05 07:04:09"); },
         R"({"cycle":1,"event":"round","time":"2024-03-05 07:04:09"})"},
        {[](EventSink& s) { s.SendSp(2, 5156, 551); },
         R"({"cycle":2,"data_id":5156,"event":"send_sp","size":551})"},
        {[](EventSink& s) {
             s.CheckBool(
                 3, {2, "011300010001", "011300010001", "回风高温告警", "回风高温告警", true, 1});
         },
         R"({"active":true,"cycle":3,"event":"check_bool","id":"011300010001",)"
         R"("id2":"011300010001","level":2,"name":"回风高温告警","name2":"回风高温告警","seq":1})"},
        {[](EventSink& s) { s.CheckThreshold(1, "011600011001", "1#回风温度", 23.5F, 1); },
         R"({"cycle":1,"event":"check_threshold","id":"011600011001","level":1,)"
         R"("name":"1#回风温度","value":23.5})"},
        {[](EventSink& s) { s.AoReport(1, "011100010001", 45.0F); },
         R"({"cycle":1,"event":"ao_report","id":"011100010001","value":45.0})"},
        {[](EventSink& s) { s.Error(4, "response time-out"); },
         R"({"cycle":4,"event":"error","what":"response time-out"})"},
        {[&data](EventSink& s) { s.Snapshot(1, data); },
         R"({"cycle":1,"data":{"1#回风温度":23.5},"event":"snapshot"})"},
        {[](EventSink& s) { s.Snapshot(1, Json::Value()); },
         R"({"cycle":1,"data":null,"event":"snapshot"})"},
        {[](EventSink& s) { s.Write(206, 1); }, R"({"code":206,"event":"write","result":1})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Emitted(c.emit), std::string(c.line) + "\n");
    }
}

}  // namespace
}  // namespace kt9::host
