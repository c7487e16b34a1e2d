/*
 * Pins the text of a bus trace, first as single lines and then as a file. FrameTraceLine takes its
 * time as an argument, so whole lines can be compared; FrameTrace stamps lines itself, so the file
 * test checks the form and order of the times and compares the rest exactly. The fixture makes a
 * fresh temporary file for each test and removes it afterwards.
 */
#include "tools/common/FrameTrace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kt9::tools {
namespace {

using std::chrono::microseconds;

TEST(FrameTraceTest, LinesShowTimeDirectionBytesAndVerdict) {
    const std::vector<std::uint8_t> request{0x01, 0x03, 0x01, 0x00, 0x00, 0x15, 0x45, 0xF9};
    const std::vector<std::uint8_t> answer{0x01, 0x83, 0x04, 0x40, 0xF3};
    struct Case {
        microseconds at;
        char direction;
        std::vector<std::uint8_t> bytes;
        const char* verdict;
        const char* line;
    };
    // Times are microseconds shown as milliseconds with three padded decimals: 7 becomes 0.007 and
    // 2000999 becomes 2000.999. Two spaces set off a verdict, and an empty one leaves no trailing
    // blanks.
    const Case cases[] = {
        {microseconds(12345), '>', request, "", "12.345 > 01 03 01 00 00 15 45 f9\n"},
        {microseconds(35020),
         '<',
         {0x01, 0x03, 0x02, 0x00, 0xE7, 0xB8, 0x0E},
         "ok",
         "35.020 < 01 03 02 00 e7 b8 0e  ok\n"},
        {microseconds(7), '<', answer, "exception 04", "0.007 < 01 83 04 40 f3  exception 04\n"},
        {microseconds(1035000), '<', {}, "timeout", "1035.000 < (nothing)  timeout\n"},
        {microseconds(2000999),
         '<',
         {0x01, 0x03, 0x2A},
         "timeout",
         "2000.999 < 01 03 2a  timeout\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FrameTraceLine(c.at, c.direction, c.bytes.data(), c.bytes.size(), c.verdict),
                  c.line);
    }
}

TEST(FrameTraceTest, IsOffWithoutAPath) {
    FrameTrace trace("");
    EXPECT_FALSE(trace.Enabled());
    const std::uint8_t byte = 1;
    // A trace that is off must still accept frames, so callers need not ask Enabled() first.
    trace.Sent(&byte, 1);
}

class FrameTraceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkstemp replaces the X characters in place.
        char name[] = "/tmp/kt9-trace-XXXXXX";
        const int fd = ::mkstemp(name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        path_ = name;
    }
    void TearDown() override { ::unlink(path_.c_str()); }

    std::vector<std::string> Lines() const {
        std::ifstream file(path_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::string path_;
};

TEST_F(FrameTraceFileTest, WritesEachFrameAsALineToTheFile) {
    {
        // The temporary stream closes at the end of this statement. The count of three lines below
        // then shows that opening the trace drops the old content.
        std::ofstream(path_) << "an earlier run\n";
        FrameTrace trace(path_);
        ASSERT_TRUE(trace.Enabled());
        const std::uint8_t request[] = {0x01, 0x06, 0x03, 0x00, 0x00, 0xFA, 0xC9, 0xCD};
        trace.Sent(request, sizeof request);
        trace.Received(request, 3, "crc");
        trace.Received(nullptr, 0, "timeout");
    }
    // Read once the trace is destroyed, so that lines it may still have held are in the file.
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3U);
    const std::regex time(R"(\d+\.\d{3} )");
    const char* const rest[] = {"> 01 06 03 00 00 fa c9 cd", "< 01 06 03  crc",
                                "< (nothing)  timeout"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        // match_continuous ties the match to the start of the line; the suffix is then everything
        // after the time and its space.
        ASSERT_TRUE(
            std::regex_search(lines[i], match, time, std::regex_constants::match_continuous))
            << lines[i];
        EXPECT_EQ(match.suffix().str(), rest[i]);
    }
    // stod stops at the first space and so reads just the time. Equal times pass, as the calls may
    // fall within one microsecond.
    EXPECT_LE(std::stod(lines[0]), std::stod(lines[2])) << "time runs forward";
}

TEST_F(FrameTraceFileTest, AFileThatCannotBeMadeIsNamed) {
    try {
        FrameTrace trace("/nonexistent/dir/trace.txt");
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("/nonexistent/dir/trace.txt"), std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace kt9::tools
