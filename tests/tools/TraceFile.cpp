/*
 * Gives a test a frame trace in a fresh temporary file and reads that file back while the trace
 * may still be growing. The constructor creates the file and then opens the trace on its path;
 * WaitForLines polls it for finished lines, and Lines returns the content without the times.
 */
#include "tests/tools/TraceFile.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace kt9::testing {
namespace {

// Far beyond any wait of a working line, even on a loaded machine.
constexpr std::chrono::seconds kLongestWait(10);

}  // namespace

std::string TraceFile::MakeFile() {
    // A writable array, because mkstemp puts the chosen name in place of the X's.
    char name[] = "/tmp/kt9-trace-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) {
        throw std::runtime_error("cannot make a trace file");
    }
    ::close(fd);
    return name;
}

// path_ has to stay declared before trace_: members are initialised in declaration order, and
// trace_ opens path_.
TraceFile::TraceFile() : path_(MakeFile()), trace_(path_) {}

TraceFile::~TraceFile() {
    ::unlink(path_.c_str());
}

std::vector<std::string> TraceFile::Lines() const {
    std::ifstream file(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        // "12.345 > 01 03" becomes "> 01 03". Without a space, find gives npos, npos + 1 wraps to
        // 0 and the whole line is kept.
        lines.push_back(line.substr(line.find(' ') + 1));
    }
    return lines;
}

bool TraceFile::WaitForLines(std::size_t count) const {
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    for (;;) {
        // Whole lines only: one may be half written.
        std::ifstream file(path_);
        const auto ends = std::count(std::istreambuf_iterator<char>(file),
                                     std::istreambuf_iterator<char>(), '\n');
        if (static_cast<std::size_t>(ends) >= count) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace kt9::testing
