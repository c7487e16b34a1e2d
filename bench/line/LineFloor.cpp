// kt9-line-floor: the system calls a poll cycle's exchanges need, and
// nothing else, to learn what they cost on this machine.
//
// Usage: kt9-line-floor PORT BAUD SLAVE CYCLES
//
// Sends the ten read requests of a poll cycle to SLAVE on PORT (8N1) as a
// master that does the least a correct one can: per exchange one write, one
// wait woken by the answer's first byte, one sleep until the frame's end
// and the silent interval after it, and the reads. Prints, as JSON, the
// process's CPU time per cycle after a first cycle of warm-up.
#include "record/RegisterBlocks.h"
#include "smd/ModbusCrc.h"
#include "tools/host/line/LineTiming.h"
#include "tools/host/line/RtuAnswer.h"
#include "tools/host/line/SerialPort.h"

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>

namespace {

using kt9::host::LineTiming;

constexpr int kTimeoutMs = 1000;

std::int64_t Now(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void SleepUntil(std::int64_t ns) {
    const timespec until{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

std::array<std::uint8_t, 8> ReadRequest(int slave, const kt9::RegisterBlock& block) {
    std::array<std::uint8_t, 8> request{static_cast<std::uint8_t>(slave),
                                        3,
                                        static_cast<std::uint8_t>(block.firstRegister >> 8),
                                        static_cast<std::uint8_t>(block.firstRegister & 0xFF),
                                        0,
                                        static_cast<std::uint8_t>(block.count),
                                        0,
                                        0};
    const std::uint16_t crc = smd::ModbusCrc16(request.data(), 6);
    request[6] = static_cast<std::uint8_t>(crc & 0xFF);
    request[7] = static_cast<std::uint8_t>(crc >> 8);
    return request;
}

// False when the answer did not come whole in time.
bool Exchange(int fd, const LineTiming& timing, const std::array<std::uint8_t, 8>& request,
              std::size_t answerSize) {
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        return false;
    }
    pollfd port{fd, POLLIN, 0};
    if (poll(&port, 1, kTimeoutMs) != 1) {
        return false;
    }
    std::array<std::uint8_t, 512> answer{};
    std::size_t got = 0;
    while (got < answerSize) {
        const ssize_t read = ::read(fd, answer.data() + got, answer.size() - got);
        if (read < 0 && errno != EAGAIN) {
            return false;
        }
        got += read > 0 ? static_cast<std::size_t>(read) : 0;
        if (got >= answerSize) {
            break;
        }
        const auto rest = timing.Frame(answerSize - got) + timing.SilentInterval();
        SleepUntil(Now(CLOCK_MONOTONIC) +
                   std::chrono::duration_cast<std::chrono::nanoseconds>(rest).count());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: kt9-line-floor PORT BAUD SLAVE CYCLES\n");
        return 2;
    }
    try {
        const std::string port = argv[1];
        const int baud = std::atoi(argv[2]);
        const int slave = std::atoi(argv[3]);
        const int cycles = std::atoi(argv[4]);
        if (baud <= 0 || slave < 1 || slave > 247 || cycles < 2) {
            std::fprintf(stderr, "kt9-line-floor: BAUD > 0, SLAVE 1..247, CYCLES >= 2\n");
            return 2;
        }
        kt9::host::SerialSettings settings;
        settings.baud = baud;
        const kt9::host::SerialPort line(port, settings);
        const LineTiming timing(baud, 8, false, 1);
        std::int64_t cpuStart = 0;
        long switchesStart = 0;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            if (cycle == 1) {
                cpuStart = Now(CLOCK_PROCESS_CPUTIME_ID);
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                switchesStart = usage.ru_nvcsw + usage.ru_nivcsw;
            }
            for (const auto& block : kt9::kRegisterBlocks) {
                const std::size_t answerSize = kt9::host::AnswerSize(
                    kt9::host::RequestInfo{slave, 3, block.firstRegister, block.count});
                if (!Exchange(line.Fd(), timing, ReadRequest(slave, block), answerSize)) {
                    std::fprintf(stderr, "kt9-line-floor: no whole answer to a read of %d+%d\n",
                                 block.firstRegister, block.count);
                    return 1;
                }
            }
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double measured = cycles - 1;
        std::printf(
            "{\"cpu_ms_per_cycle\":%.4f,\"switches_per_cycle\":%.1f,\"exchanges\":%zu}\n",
            static_cast<double>(Now(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) / 1e6 / measured,
            static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw - switchesStart) / measured,
            kt9::kRegisterBlocks.size());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kt9-line-floor: %s\n", error.what());
        return 1;
    }
}
