/*
 * Wraps a libmodbus RTU context in a move-only owner that knows whether it must also close the
 * line. Open lets libmodbus open the device and then sets the closing flag, while OnDescriptor
 * lends it a descriptor and leaves the flag clear. The flag lives in the deleter, so it moves
 * along with the context.
 */
#include "tools/sim/RtuLine.h"

#include <modbus/modbus.h>

#include <cerrno>
#include <stdexcept>

namespace kt9::sim {

// modbus_free does not close the line, so an opened one is closed first; a lent descriptor stays
// open for its owner.
void RtuLine::Closer::operator()(modbus_t* context) const {
    if (connected) {
        modbus_close(context);
    }
    modbus_free(context);
}

RtuLine::RtuLine(std::unique_ptr<modbus_t, Closer> context) : context_(std::move(context)) {}
RtuLine::RtuLine(RtuLine&&) noexcept = default;
RtuLine& RtuLine::operator=(RtuLine&&) noexcept = default;
RtuLine::~RtuLine() = default;

RtuLine RtuLine::Open(const std::string& device, const LineParameters& line) {
    std::unique_ptr<modbus_t, Closer> context(
        modbus_new_rtu(device.c_str(), line.baud, line.parity, line.dataBits, line.stopBits),
        Closer{false});
    if (!context) {
        throw std::runtime_error("invalid line settings for " + device + ": " +
                                 modbus_strerror(errno));
    }
    if (modbus_connect(context.get()) != 0) {
        throw std::runtime_error("cannot open " + device + ": " + modbus_strerror(errno));
    }
    // Set only once the connect has succeeded, so a throw above frees the context without closing
    // it.
    context.get_deleter().connected = true;
    return RtuLine(std::move(context));
}

RtuLine RtuLine::OnDescriptor(int fd) {
    // The device name is not used: the context never opens anything itself.
    std::unique_ptr<modbus_t, Closer> context(modbus_new_rtu("/dev/null", 9600, 'N', 8, 1),
                                              Closer{false});
    if (!context) {
        throw std::runtime_error(std::string("libmodbus: ") + modbus_strerror(errno));
    }
    modbus_set_socket(context.get(), fd);
    return RtuLine(std::move(context));
}

int RtuLine::Descriptor() const {
    return modbus_get_socket(context_.get());
}

}  // namespace kt9::sim
