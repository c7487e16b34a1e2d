#include "tools/host/events/HostController.h"

#include "smd/SMDVDevice.h"
#include "tools/host/sinks/JsonLinesSink.h"

#include <gtest/gtest.h>

#include <string>

namespace kt9::host {
namespace {

// Writes down each event as it comes, as a JSON line.
class LinesSink : public EventSink {
public:
    void Emit(const Event& event) override {
        AppendEventLine(lines_, event);
        lines_.Append('\n');
    }
    std::string Lines() const { return std::string(lines_.View()); }

private:
    TextBuffer lines_;
};

// A device that only reports: the controller never asks it anything.
class ReportingDevice : public SMDVDevice {
public:
    using SMDVDevice::LoadFromCache;
    bool LoadFromCache(const unsigned char* /*data*/, int /*size*/) override { return false; }
    int DeviceIoControl(int /*code*/, const void* /*in*/, int /*inLen*/, void* /*out*/,
                        int /*outLen*/, int& /*outSize*/) override {
        return -1;
    }
    void RoundDone() override {}
};

// The controller builds the device's reports in one event: each must show
// only what its own call said, whatever came before.
TEST(HostControllerTest, EachReportIsWhatItsCallSaid) {
    LinesSink sink;
    HostController controller(sink, "crac-1", "trunk-a");
    ReportingDevice device;
    controller.SetCycle(3);
    controller.CheckThresholdBool(device, 2, "011300010001", "011300010001", "回风高温告警",
                                  "回风高温告警", true, 1);
    controller.CheckThresholdBool(device, 1, "a", "b", "c", "", false, 2);
    controller.CheckThreshold(device, "011600011001", "1#回风温度", 23.5F, 1);
    controller.SetCycle(4);
    controller.CheckAOReport(device, "011100010001", 45.0F);
    controller.CheckThreshold(device, "x", "", 0.5F, 2);
    controller.CheckThresholdBool(device, 3, "", "", "", "", true, 0);
    EXPECT_EQ(sink.Lines(),
              R"({"active":true,"cycle":3,"event":"check_bool","id":"011300010001",)"
              R"("id2":"011300010001","level":2,"line":"trunk-a","name":"回风高温告警",)"
              R"("name2":"回风高温告警","seq":1,"unit":"crac-1"})"
              "\n"
              R"({"active":false,"cycle":3,"event":"check_bool","id":"a","id2":"b","level":1,)"
              R"("line":"trunk-a","name":"c","name2":"","seq":2,"unit":"crac-1"})"
              "\n"
              R"({"cycle":3,"event":"check_threshold","id":"011600011001","level":1,)"
              R"("line":"trunk-a","name":"1#回风温度","unit":"crac-1","value":23.5})"
              "\n"
              R"({"cycle":4,"event":"ao_report","id":"011100010001","line":"trunk-a",)"
              R"("unit":"crac-1","value":45.0})"
              "\n"
              R"({"cycle":4,"event":"check_threshold","id":"x","level":2,"line":"trunk-a",)"
              R"("name":"","unit":"crac-1","value":0.5})"
              "\n"
              R"({"active":true,"cycle":4,"event":"check_bool","id":"","id2":"","level":3,)"
              R"("line":"trunk-a","name":"","name2":"","seq":0,"unit":"crac-1"})"
              "\n");
}

}  // namespace
}  // namespace kt9::host
