/*
 * Has libmodbus write its answer into a pipe in place of a serial line and reads it back as bytes.
 * Reply and Exception both take the slave address from the request's first byte, so the request
 * must not be empty, and both end in Collect, which empties the pipe before the next answer.
 */
#include "tools/sim/ReplyBuilder.h"

#include <fcntl.h>
#include <modbus/modbus-rtu.h>
#include <modbus/modbus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kt9::sim {

void ReplyBuilder::Free::operator()(modbus_t* context) const {
    modbus_free(context);
}

ReplyBuilder::ReplyBuilder() {
    int fds[2] = {-1, -1};
    // Non-blocking both ways: an answer (at most 256 bytes) always fits the
    // pipe, and collecting stops where the answer ends.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    // Handed to the members before the next step that can throw.
    read_.Reset(fds[0]);
    write_.Reset(fds[1]);
    // The device name and line settings are not used: nothing is opened.
    context_.reset(modbus_new_rtu("/dev/null", 9600, 'N', 8, 1));
    if (!context_) {
        throw std::runtime_error(std::string("libmodbus: ") + modbus_strerror(errno));
    }
    // modbus_free does not close this descriptor; it stays with write_.
    modbus_set_socket(context_.get(), write_.Get());
}

ReplyBuilder::~ReplyBuilder() = default;

std::vector<std::uint8_t> ReplyBuilder::Reply(const std::vector<std::uint8_t>& request,
                                              modbus_mapping_t* registers) {
    modbus_set_slave(context_.get(), request[0]);
    // The result is not looked at: what reached the pipe is the answer.
    modbus_reply(context_.get(), request.data(), static_cast<int>(request.size()), registers);
    return Collect();
}

std::vector<std::uint8_t> ReplyBuilder::Exception(const std::vector<std::uint8_t>& request,
                                                  unsigned code) {
    modbus_set_slave(context_.get(), request[0]);
    modbus_reply_exception(context_.get(), request.data(), code);
    return Collect();
}

std::vector<std::uint8_t> ReplyBuilder::Collect() {
    std::vector<std::uint8_t> answer(MODBUS_RTU_MAX_ADU_LENGTH);
    std::size_t size = 0;
    while (size < answer.size()) {
        const ssize_t got = ::read(read_.Get(), answer.data() + size, answer.size() - size);
        // An empty pipe fails with EAGAIN, which ends the answer. A blocking read would hang here,
        // as write_ stays open and no end of file comes.
        if (got <= 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    answer.resize(size);
    return answer;
}

}  // namespace kt9::sim
