/*
 * Runs a LineServer for a set of simulated units on a background thread, on the master side of a
 * pseudo-terminal. A pipe carries the stop request: the thread watches its read end, and the
 * destructor writes to the other end and joins.
 */
#include "tools/sim/SimServer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace kt9::sim {

SimServer::SimServer(int slave, Scenario scenario, LineServer::Options serving)
    : SimServer(std::vector<UnitSpec>{UnitSpec{slave, std::move(scenario)}}, std::move(serving)) {}

SimServer::SimServer(std::vector<UnitSpec> units, LineServer::Options serving)
    : units_(std::move(units)), server_(pty_.Master(), units_.Members(), std::move(serving)) {
    // The pipe must exist before the thread starts, because the thread reads stopRead_ at once.
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    stopRead_.Reset(fds[0]);
    stopWrite_.Reset(fds[1]);
    thread_ = std::thread([this] {
        const std::string failure = server_.Serve(stopRead_.Get());
        if (!failure.empty()) {
            std::cerr << "simulated unit stopped: " << failure << std::endl;
        }
    });
}

const SimulatedUnit& SimServer::Unit(int slave) const {
    const SimulatedUnit* unit = units_.Find(slave);
    if (unit == nullptr) {
        throw std::out_of_range("no simulated unit at slave address " + std::to_string(slave));
    }
    return *unit;
}

SimServer::~SimServer() {
    const char stop = 1;
    const ssize_t written = ::write(stopWrite_.Get(), &stop, 1);
    static_cast<void>(written);  // a full pipe is already a stop request
    // The join comes before the members are destroyed, since the thread uses server_, units_ and
    // pty_ until it returns.
    thread_.join();
}

}  // namespace kt9::sim
