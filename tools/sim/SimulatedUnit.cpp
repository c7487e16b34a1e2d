/*
 * Answers Modbus requests from a register table while a scenario changes registers and spoils
 * answers. Handle takes one request, starts a new cycle if it reads the first register, looks for
 * a fault in force and builds the normal or the faulty answer. Cycle count, fault and registers
 * share one mutex, so other threads can query the unit while it is served.
 */
#include "tools/sim/SimulatedUnit.h"

#include "tools/sim/Crc16.h"
#include "tools/sim/LineServer.h"
#include "tools/sim/UnitImage.h"

#include <modbus/modbus.h>

#include <cerrno>
#include <stdexcept>

namespace kt9::sim {
namespace {

constexpr std::uint8_t kReadHolding = 0x03;

int Word(const std::uint8_t* bytes) {
    return (bytes[0] << 8) | bytes[1];
}

}  // namespace

void SimulatedUnit::MappingFree::operator()(modbus_mapping_t* mapping) const {
    modbus_mapping_free(mapping);
}

// Only holding registers are allocated, starting at address 256, so the table index is the address
// minus kFirstRegister. Registers missing from the default image stay 0.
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
    LineServer server(line.Descriptor(), *this, LineServer::Options{});
    return server.Serve(stopFd);
}

// The request must hold at least the slave and function bytes, which are read without a length
// test.
Answer SimulatedUnit::Handle(const std::vector<std::uint8_t>& request) {
    // RTU request: slave, function, first register (big-endian), ..., CRC.
    const std::uint8_t function = request[1];
    // The shortest request with an address and one more word has 1 + 1 + 2 + 2 + 2 = 8 bytes, CRC
    // included. For anything shorter, -1 matches no register, so it starts no cycle and escapes
    // faults limited to one register.
    const int firstRegister = request.size() >= 8 ? Word(request.data() + 2) : -1;
    std::lock_guard<std::mutex> lock(mutex_);
    // The cycle starts before the fault is looked up, so a step's writes and fault already affect
    // the read that triggers it.
    if (function == kReadHolding && firstRegister == kFirstRegister) {
        StartCycle();
    }
    if (const auto fault = FaultFor(firstRegister); fault && request[0] != 0) {
        return WithFault(*fault, request);
    }
    return Answer{{}, replies_.Reply(request, mapping_.get())};
}

// The caller holds mutex_, and log_ runs under it too, so a log callback must not call Cycle() or
// Register(). The whole list is scanned, so steps need not be sorted; matching ones apply in list
// order and the last write to a register wins.
void SimulatedUnit::StartCycle() {
    ++cycle_;
    const auto when = [this] {
        return "slave " + std::to_string(slave_) + ", cycle " + std::to_string(cycle_);
    };
    for (const auto& step : scenario_.steps) {
        if (step.cycle != cycle_ || (step.slave && *step.slave != slave_)) {
            continue;
        }
        for (const auto& [address, value] : step.writes) {
            mapping_->tab_registers[address - kFirstRegister] = value;
            if (log_) {
                log_(when() + ": register " + std::to_string(address) + " = " +
                     std::to_string(value));
            }
        }
        if (step.fault) {
            // A fault of 2 cycles set in cycle 5 gets the limit 7 and covers cycles 5 and 6. It
            // replaces a fault still running, whereas a step without one leaves that fault in
            // force.
            fault_ = ActiveFault{*step.fault, step.faultCycles == 0 ? 0 : cycle_ + step.faultCycles,
                                 step.faultRegister, std::chrono::milliseconds(step.delayMs)};
            if (log_) {
                log_(when() + ": fault " + FaultName(*step.fault));
            }
        }
    }
}

std::optional<SimulatedUnit::ActiveFault> SimulatedUnit::FaultFor(int firstRegister) const {
    if (!fault_ || (fault_->untilCycle != 0 && cycle_ >= fault_->untilCycle)) {
        return std::nullopt;
    }
    if (fault_->onlyRegister && *fault_->onlyRegister != firstRegister) {
        return std::nullopt;
    }
    return fault_;
}

Answer SimulatedUnit::WithFault(const ActiveFault& fault,
                                const std::vector<std::uint8_t>& request) {
    // These faults return before the request reaches the register table, so a write answered this
    // way changes nothing.
    switch (fault.fault) {
        case Fault::Silence: return {};
        case Fault::Exception:
            return Answer{{},
                          replies_.Exception(request, MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE)};
        case Fault::Busy:
            return Answer{{}, replies_.Exception(request, MODBUS_EXCEPTION_SLAVE_OR_SERVER_BUSY)};
        default: break;
    }
    // The unit did its work; its answer is spoilt or held up on the way.
    Answer answer{{}, replies_.Reply(request, mapping_.get())};
    // Slave, function and CRC take 4 bytes; a shorter answer, perhaps empty, has nothing to spoil,
    // and back() needs at least one byte.
    if (answer.bytes.size() < 4) {
        return answer;
    }
    switch (fault.fault) {
        case Fault::Garbled: answer.bytes.back() ^= 0x5AU; break;
        case Fault::WrongSlave:
            // Gives another valid address for 1 to 247: 1 becomes 2 and 247 becomes 1. The CRC is
            // then redone, so the master sees a sound frame from the wrong slave.
            answer.bytes[0] = static_cast<std::uint8_t>(answer.bytes[0] % 247 + 1);
            RewriteCrc(answer.bytes);
            break;
        // The 7-byte answer to a read of one register is cut to 3 bytes.
        case Fault::Truncated: answer.bytes.resize(answer.bytes.size() / 2); break;
        case Fault::Slow:
        case Fault::Late: answer.delay = fault.delay; break;
        case Fault::Trickle: answer.byteInterval = fault.delay; break;
        case Fault::Echo: answer.echo = request; break;
        default: break;
    }
    return answer;
}

}  // namespace kt9::sim
