#include "tools/sim/SimulatedUnit.h"

#include "tools/sim/UnitImage.h"

#include <modbus/modbus-rtu.h>
#include <modbus/modbus.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kt9::sim {
namespace {

constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::uint8_t kWriteSingle = 0x06;
constexpr std::uint8_t kWriteMultiple = 0x10;

// CRC-16/MODBUS, kept here so that fault answers do not depend on the
// framework the simulator is meant to check.
std::uint16_t Crc16(const std::vector<std::uint8_t>& bytes) {
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? static_cast<std::uint16_t>((crc >> 1U) ^ 0xA001U)
                                  : static_cast<std::uint16_t>(crc >> 1U);
        }
    }
    return crc;
}

void AppendCrc(std::vector<std::uint8_t>& frame) {
    const std::uint16_t crc = Crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8U));
}

int Word(const std::uint8_t* bytes) {
    return (bytes[0] << 8) | bytes[1];
}

bool LineGone(int error) {
    return error == EIO || error == EBADF || error == ENXIO;
}

}  // namespace

void SimulatedUnit::MappingFree::operator()(modbus_mapping_t* mapping) const {
    modbus_mapping_free(mapping);
}

SimulatedUnit::SimulatedUnit(int slave, Scenario scenario, Log log)
    : slave_(slave),
      scenario_(std::move(scenario)),
      log_(std::move(log)),
      mapping_(modbus_mapping_new_start_address(0, 0, 0, 0, kFirstRegister, kRegisterCount, 0, 0)) {
    if (!mapping_) {
        throw std::runtime_error(std::string("libmodbus: ") + modbus_strerror(errno));
    }
    for (const auto& reg : DefaultImage()) {
        mapping_->tab_registers[reg.address - kFirstRegister] = reg.value;
    }
}

SimulatedUnit::~SimulatedUnit() = default;

int SimulatedUnit::Cycle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cycle_;
}

std::uint16_t SimulatedUnit::Register(int address) const {
    if (!IsUnitRegister(address)) {
        throw std::out_of_range("no register " + std::to_string(address));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return mapping_->tab_registers[address - kFirstRegister];
}

std::string SimulatedUnit::Serve(RtuLine& line, int stopFd) {
    modbus_t* context = line.Context();
    modbus_set_slave(context, slave_);
    std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        pollfd fds[2] = {{line.Descriptor(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(fds, stopFd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::string("poll: ") + std::strerror(errno);
        }
        if (stopFd >= 0 && fds[1].revents != 0) {
            return {};
        }
        if ((fds[0].revents & POLLIN) == 0) {
            return "the line hung up";
        }
        const int length = modbus_receive(context, request);
        if (length < 0) {
            // Bad CRC, a broken frame or a pause inside one: libmodbus has
            // flushed the line; wait for the next request.
            if (LineGone(errno)) {
                return std::string("line: ") + modbus_strerror(errno);
            }
            continue;
        }
        if (length > 0) {
            Handle(line, request, length);
        }
    }
}

void SimulatedUnit::Handle(RtuLine& line, const std::uint8_t* request, int length) {
    // RTU request: slave, function, first register (big-endian), ...
    const std::uint8_t function = request[1];
    const int firstRegister = Word(request + 2);
    std::lock_guard<std::mutex> lock(mutex_);
    if (function == kReadHolding && firstRegister == kFirstRegister) {
        StartCycle();
    }
    if (const auto fault = FaultFor(firstRegister); fault && request[0] != 0) {
        AnswerWithFault(line, *fault, request, length);
        return;
    }
    modbus_reply(line.Context(), request, length, mapping_.get());
}

void SimulatedUnit::StartCycle() {
    ++cycle_;
    for (const auto& step : scenario_.steps) {
        if (step.cycle != cycle_) {
            continue;
        }
        for (const auto& [address, value] : step.writes) {
            mapping_->tab_registers[address - kFirstRegister] = value;
            if (log_) {
                log_("cycle " + std::to_string(cycle_) + ": register " + std::to_string(address) +
                     " = " + std::to_string(value));
            }
        }
        if (step.fault) {
            fault_ = ActiveFault{*step.fault, step.faultCycles == 0 ? 0 : cycle_ + step.faultCycles,
                                 step.faultRegister};
            if (log_) {
                log_("cycle " + std::to_string(cycle_) + ": fault " + FaultName(*step.fault));
            }
        }
    }
}

std::optional<Fault> SimulatedUnit::FaultFor(int firstRegister) const {
    if (!fault_ || (fault_->untilCycle != 0 && cycle_ >= fault_->untilCycle)) {
        return std::nullopt;
    }
    if (fault_->onlyRegister && *fault_->onlyRegister != firstRegister) {
        return std::nullopt;
    }
    return fault_->fault;
}

void SimulatedUnit::AnswerWithFault(RtuLine& line, Fault fault, const std::uint8_t* request,
                                    int length) {
    switch (fault) {
        case Fault::Silence: return;
        case Fault::Exception:
            modbus_reply_exception(line.Context(), request,
                                   MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE);
            return;
        case Fault::Busy:
            modbus_reply_exception(line.Context(), request, MODBUS_EXCEPTION_SLAVE_OR_SERVER_BUSY);
            return;
        default: break;
    }
    // The answer a sound unit would give, then spoiled.
    const std::uint8_t function = request[1];
    const int first = Word(request + 2);
    const int count = Word(request + 4);
    std::vector<std::uint8_t> answer{request[0], function};
    if (function == kReadHolding && count >= 1 && count <= 125 && IsUnitRegister(first) &&
        IsUnitRegister(first + count - 1)) {
        answer.push_back(static_cast<std::uint8_t>(2 * count));
        for (int i = 0; i < count; ++i) {
            const std::uint16_t value = mapping_->tab_registers[first - kFirstRegister + i];
            answer.push_back(static_cast<std::uint8_t>(value >> 8U));
            answer.push_back(static_cast<std::uint8_t>(value & 0xFFU));
        }
    } else if ((function == kWriteSingle || function == kWriteMultiple) && length >= 6) {
        answer.insert(answer.end(), request + 2, request + 6);
    } else {
        modbus_reply(line.Context(), request, length, mapping_.get());
        return;
    }
    if (fault == Fault::WrongSlave) {
        answer[0] = static_cast<std::uint8_t>(answer[0] % 247 + 1);
    }
    AppendCrc(answer);
    if (fault == Fault::Garbled) {
        answer.back() ^= 0x5AU;
    } else if (fault == Fault::Truncated) {
        answer.resize(answer.size() / 2);
    }
    const ssize_t written = ::write(line.Descriptor(), answer.data(), answer.size());
    static_cast<void>(written);  // a lost fault answer is just another fault
}

}  // namespace kt9::sim
