#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <ostream>
#include <stdexcept>
#include <streambuf>

// The plug-in writes its diagnostic lines ("rvSize is N" every round) to
// standard output with a flush each. They go to /dev/null here, so that the
// timings keep the cost of the writes but the table stays readable; the
// table goes to the standard output the program was started with.
namespace {

// Unbuffered output to a file descriptor; the table is small.
class FdBuffer : public std::streambuf {
public:
    explicit FdBuffer(int fd) : fd_(fd) {}

protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) {
            return traits_type::not_eof(ch);
        }
        const char byte = traits_type::to_char_type(ch);
        return xsputn(&byte, 1) == 1 ? ch : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        std::streamsize written = 0;
        while (written < count) {
            const ssize_t step =
                ::write(fd_, text + written, static_cast<std::size_t>(count - written));
            if (step <= 0) {
                break;
            }
            written += step;
        }
        return written;
    }

private:
    int fd_;
};

// Points descriptor 1 at /dev/null for the life of the object and keeps the
// original open for the table.
class QuietStdout {
public:
    QuietStdout() {
        std::cout.flush();
        std::fflush(stdout);
        original_ = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (original_ < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0) {
            throw std::runtime_error("cannot send standard output to /dev/null");
        }
        ::close(null);
    }
    ~QuietStdout() {
        std::cout.flush();
        std::fflush(stdout);
        ::dup2(original_, STDOUT_FILENO);
        ::close(original_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

    int original() const { return original_; }

private:
    int original_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    try {
        QuietStdout quiet;
        FdBuffer tableBuffer(quiet.original());
        std::ostream table(&tableBuffer);
        // Colours only on a terminal, as the library itself decides.
        benchmark::ConsoleReporter reporter(::isatty(quiet.original()) != 0
                                                ? benchmark::ConsoleReporter::OO_ColorTabular
                                                : benchmark::ConsoleReporter::OO_Tabular);
        reporter.SetOutputStream(&table);
        reporter.SetErrorStream(&std::cerr);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception& error) {
        std::cerr << "kt9_bench: " << error.what() << '\n';
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
