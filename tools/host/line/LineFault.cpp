/*
 * Turns a fault into its printed name by indexing a table that must stay in LineFault's enumerator
 * order.
 */
#include "tools/host/line/LineFault.h"

#include <array>

namespace kt9::host {
namespace {

constexpr std::array<const char*, 8> kNames{
    "timeout", "crc", "exception", "wrong_slave", "wrong_function", "bad_length", "echo", "io",
};

}  // namespace

const char* FaultName(LineFault fault) {
    return kNames[static_cast<std::size_t>(fault)];
}

}  // namespace kt9::host
