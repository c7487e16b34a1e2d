// The parts of kt9-host's MQTT output that need no broker: the URL, the
// credentials file, the queue, the alarm changes, the write messages and the
// writes waiting for a line.
#include "tools/host/mqtt/AlarmTracker.h"
#include "tools/host/mqtt/BrokerAddress.h"
#include "tools/host/mqtt/Credentials.h"
#include "tools/host/mqtt/MessageQueue.h"
#include "tools/host/mqtt/RemoteWrites.h"
#include "tools/host/mqtt/WriteMessage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kt9::host {
namespace {

TEST(BrokerUrlTest, TakesHostAndPortOfMqttAndMqtts) {
    const struct {
        const char* url;
        bool ok;
        bool tls;
        const char* host;
        int port;
    } cases[] = {
        {"mqtt://127.0.0.1:18830", true, false, "127.0.0.1", 18830},
        {"mqtt://broker.local", true, false, "broker.local", 1883},
        {"mqtts://broker.local", true, true, "broker.local", 8883},
        {"mqtts://broker.local:8884/", true, true, "broker.local", 8884},
        {"mqtt://[::1]:1884", true, false, "::1", 1884},
        {"mqtt://[::1]", true, false, "::1", 1883},
        {"mqtt://user:secret@broker", false, false, "", 0},
        {"mqtt://broker:0", false, false, "", 0},
        {"mqtt://broker:65536", false, false, "", 0},
        {"mqtt://broker:x", false, false, "", 0},
        {"mqtt://broker/topic", false, false, "", 0},
        {"mqtt://", false, false, "", 0},
        {"mqtt://:1883", false, false, "", 0},
        {"tcp://broker:1883", false, false, "", 0},
        {"broker:1883", false, false, "", 0},
    };
    for (const auto& c : cases) {
        const auto address = ParseBrokerUrl(c.url);
        ASSERT_EQ(address.has_value(), c.ok) << c.url;
        if (c.ok) {
            EXPECT_EQ(address->tls, c.tls) << c.url;
            EXPECT_EQ(address->host, c.host) << c.url;
            EXPECT_EQ(address->port, c.port) << c.url;
        }
    }
}

class CredentialsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kt9-credentials-XXXXXX";
        const int fd = ::mkstemp(pattern);
        ASSERT_GE(fd, 0);
        ::close(fd);
        file_ = pattern;
    }
    void TearDown() override { ::unlink(file_.c_str()); }

    void Write(const std::string& text, mode_t mode) {
        std::ofstream(file_) << text;
        ASSERT_EQ(::chmod(file_.c_str(), mode), 0);
    }
    // The message of the refusal; empty when the file is taken.
    std::string Refusal() {
        try {
            ReadCredentials(file_);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return {};
    }

    std::string file_;
};

TEST_F(CredentialsTest, ReadsUserAndPassword) {
    Write("# broker account\r\nusername=kt9\r\n\r\npassword=p=w#1\r\n", 0600);
    const Credentials credentials = ReadCredentials(file_);
    EXPECT_EQ(credentials.username, "kt9");
    EXPECT_EQ(credentials.password, "p=w#1");
}

TEST_F(CredentialsTest, RefusesWithoutShowingTheSecret) {
    const struct {
        const char* text;
        mode_t mode;
        const char* says;
    } cases[] = {
        {"username=kt9\npassword=hunter2\n", 0604, "chmod 600"},
        {"username=kt9\npassword=hunter2\n", 0602, "chmod 600"},
        {"password=hunter2\n", 0600, "no username= line"},
        {"username=kt9\nhunter2\n", 0600, ":2: expected username=NAME or password=SECRET"},
    };
    for (const auto& c : cases) {
        Write(c.text, c.mode);
        const std::string refusal = Refusal();
        EXPECT_NE(refusal.find(c.says), std::string::npos) << refusal;
        EXPECT_EQ(refusal.find("hunter2"), std::string::npos) << refusal;
    }
}

TEST(MessageQueueTest, DropsTheOldestWhenFullAndCountsThem) {
    MessageQueue queue(3);
    for (int i = 1; i <= 5; ++i) {
        queue.Push(MqttMessage{"t", std::to_string(i), false});
    }
    EXPECT_EQ(queue.Dropped(), 2U);
    MqttMessage first = queue.Pop();
    EXPECT_EQ(first.payload, "3");
    queue.Return(std::move(first));
    std::vector<std::string> order;
    while (!queue.Empty()) {
        order.push_back(queue.Pop().payload);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"3", "4", "5"}));

    // A message taken out while the queue filled up is the oldest: dropped.
    queue.Push(MqttMessage{"t", "a", false});
    MqttMessage taken = queue.Pop();
    for (const char* payload : {"b", "c", "d"}) {
        queue.Push(MqttMessage{"t", payload, false});
    }
    queue.Return(std::move(taken));
    EXPECT_EQ(queue.Dropped(), 3U);
    EXPECT_EQ(queue.Pop().payload, "b");
}

CheckBoolEvent Alarm(const char* id, const char* name, bool active) {
    return CheckBoolEvent{2, id, id, name, name, active, 1};
}

CheckBoolEvent Threshold(const char* signal, const char* limitId, bool active) {
    return CheckBoolEvent{1,      signal, limitId, "31.5", active ? "当前值31.5高于阈值:30" : "",
                          active, 1};
}

TEST(AlarmTrackerTest, ReportsChangesOnlyWithWhenTheyBecameActive) {
    AlarmTracker tracker;
    EXPECT_FALSE(tracker.Report(AlarmKind::Alarm, Alarm("a1", "回风高温告警", false), "t1"));
    auto raised = tracker.Report(AlarmKind::Alarm, Alarm("a1", "回风高温告警", true), "t2");
    ASSERT_TRUE(raised);
    EXPECT_TRUE(raised->active);
    EXPECT_EQ(raised->alarm.since, "t2");
    EXPECT_EQ(raised->text, "回风高温告警");
    // Two names mapped to one id are two alarms.
    EXPECT_TRUE(tracker.Report(AlarmKind::Alarm, Alarm("a1", "回风低温告警", true), "t3"));
    EXPECT_FALSE(tracker.Report(AlarmKind::Alarm, Alarm("a1", "回风高温告警", true), "t3"));
    ASSERT_EQ(tracker.Active().size(), 2U);
    EXPECT_EQ(tracker.Active()[0].since, "t2");
    const auto cleared = tracker.Report(AlarmKind::Alarm, Alarm("a1", "回风高温告警", false), "t4");
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->active);
    EXPECT_EQ(cleared->alarm.since, "t2");
    ASSERT_EQ(tracker.Active().size(), 1U);
    EXPECT_EQ(tracker.Active()[0].name, "回风低温告警");
}

TEST(AlarmTrackerTest, AThresholdIsNamedByItsSignalAndItsLimitsId) {
    AlarmTracker tracker;
    const auto raised =
        tracker.Report(AlarmKind::Threshold, Threshold("1#回风温度", "011700010001", true), "t1");
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->alarm.id, "011700010001");
    EXPECT_EQ(raised->alarm.name, "1#回风温度");
    EXPECT_EQ(raised->alarm.level, 1);
    EXPECT_EQ(raised->text, "当前值31.5高于阈值:30");
    // The second upper limit of the same signal is an alarm of its own.
    EXPECT_TRUE(
        tracker.Report(AlarmKind::Threshold, Threshold("1#回风温度", "011700010002", true), "t1"));
    EXPECT_TRUE(
        tracker.Report(AlarmKind::Threshold, Threshold("1#回风温度", "011700010001", false), "t2"));
    ASSERT_EQ(tracker.Active().size(), 1U);
    EXPECT_EQ(tracker.Active()[0].id, "011700010002");
}

TEST(WriteMessageTest, WritesOnlyWhatTheUnitAllows) {
    const std::vector<RegisterRange> writable{{768, 790}, {1000, 1000}};
    const struct {
        const char* payload;
        int code;  // 0: refused
        std::vector<std::uint16_t> words;
        const char* reason;
    } cases[] = {
        {R"({"register":768,"values":[230],"id":"a"})", 206, {768, 230}, ""},
        {R"({"id":"b","register":789,"values":[1,65535]})", 210, {789, 1, 65535}, ""},
        {R"({"register":1000,"values":[0],"id":"c","note":"x"})", 206, {1000, 0}, ""},
        {R"({"register":790,"values":[1,2],"id":"d"})", 0, {}, "registers 790-791 not writable"},
        {R"({"register":767,"values":[1],"id":"e"})", 0, {}, "register 767 not writable"},
        {R"({"register":65535,"values":[1,2],"id":"f"})", 0, {}, "not writable"},
        {R"({"register":768,"values":[],"id":"g"})", 0, {}, "\"values\""},
        {R"({"register":768,"values":[65536],"id":"h"})", 0, {}, "\"values\""},
        {R"({"register":768,"values":[1.5],"id":"i"})", 0, {}, "\"values\""},
        {R"({"register":768,"values":[true],"id":"j"})", 0, {}, "\"values\""},
        {R"({"register":768,"values":"1","id":"k"})", 0, {}, "\"values\""},
        {R"({"register":"768","values":[1],"id":"l"})", 0, {}, "\"register\""},
        {R"({"register":-1,"values":[1],"id":"m"})", 0, {}, "\"register\""},
        {R"({"register":768,"values":[1]})", 0, {}, "\"id\""},
        {R"({"register":768,"values":[1],"id":""})", 0, {}, "\"id\""},
        {R"({"register":768,"values":[1],"id":7})", 0, {}, "\"id\""},
        {R"([768,[1]])", 0, {}, "not a JSON object"},
        {R"({"register":768,"values":[1],"id":"n"} x)", 0, {}, "not a JSON object"},
        {"{\"register\":768,\"values\":[1],\"id\":\"\xff\"}", 0, {}, "not UTF-8"},
    };
    for (const auto& c : cases) {
        const WriteMessage message = ParseWriteMessage(c.payload, writable);
        if (c.code == 0) {
            EXPECT_FALSE(message.request) << c.payload;
            EXPECT_NE(message.reason.find(c.reason), std::string::npos)
                << c.payload << ": " << message.reason;
        } else {
            ASSERT_TRUE(message.request) << c.payload << ": " << message.reason;
            EXPECT_EQ(message.request->code, c.code) << c.payload;
            EXPECT_EQ(message.request->words, c.words) << c.payload;
        }
    }
    EXPECT_FALSE(ParseWriteMessage(R"({"register":768,"values":[1],"id":"a"})", {}).request)
        << "nothing is writable by default";
    EXPECT_FALSE(ParseWriteMessage(std::string(20000, ' '), writable).request);
}

TEST(RemoteWritesTest, QueuesPerUnitOnceEachIdAndEndsWhatIsLeft) {
    using End = RemoteWrites::End;
    std::vector<std::string> ended;
    const auto pending = [&ended](const std::string& name) {
        return RemoteWrites::Pending{
            WriteRequest{206, {768, 1}, "u1"}, [&ended, name](End end) {
                ended.push_back(name + ":" + std::to_string(static_cast<int>(end)));
            }};
    };
    {
        RemoteWrites writes(2, 3);
        using Added = RemoteWrites::Added;
        EXPECT_EQ(writes.Add("u1", "a", pending("a")), Added::Queued);
        EXPECT_EQ(writes.Add("u1", "a", pending("a again")), Added::Duplicate);
        EXPECT_EQ(writes.Add("u2", "a", pending("a on u2")), Added::Queued);
        EXPECT_EQ(writes.Add("u1", "b", pending("b")), Added::Queued);
        EXPECT_EQ(writes.Add("u1", "c", pending("c")), Added::Full);
        auto taken = writes.Take("u1");
        ASSERT_EQ(taken.size(), 2U);
        taken[0].done(End::Written);
        taken[1].done(End::Failed);
        EXPECT_TRUE(writes.Take("u1").empty());
        EXPECT_EQ(writes.Add("u1", "b", pending("b again")), Added::Duplicate);
        // Only the newest ids are kept.
        EXPECT_EQ(writes.Add("u1", "c", pending("c")), Added::Queued);
        EXPECT_EQ(writes.Add("u1", "d", pending("d")), Added::Queued);
        for (auto& taken : writes.Take("u1")) {
            taken.done(End::Written);
        }
        EXPECT_EQ(writes.Add("u1", "a", pending("a later")), Added::Queued);
    }
    // What is left when the run ends was never sent.
    EXPECT_EQ(ended,
              (std::vector<std::string>{"a:0", "b:1", "c:0", "d:0", "a later:2", "a on u2:2"}));
}

}  // namespace
}  // namespace kt9::host
