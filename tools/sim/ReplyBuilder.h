#pragma once

#include "tools/common/UniqueFd.h"

#include <modbus/modbus.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kt9::sim {

// libmodbus makes every answer, as a slave on its own stack would, but the
// answer's bytes come back here instead of going to the line: the line's
// timing (pacing, delays, trickling) stays the server's.
class ReplyBuilder {
public:
    // Throws std::runtime_error when libmodbus or the pipe cannot be set up.
    ReplyBuilder();
    ~ReplyBuilder();
    ReplyBuilder(const ReplyBuilder&) = delete;
    ReplyBuilder& operator=(const ReplyBuilder&) = delete;

    // The answer to a request (slave address to CRC) over `registers`,
    // which a write changes; empty for a broadcast.
    std::vector<std::uint8_t> Reply(const std::vector<std::uint8_t>& request,
                                    modbus_mapping_t* registers);
    // An exception answer with `code`.
    std::vector<std::uint8_t> Exception(const std::vector<std::uint8_t>& request, unsigned code);

private:
    struct Free {
        void operator()(modbus_t* context) const;
    };
    std::vector<std::uint8_t> Collect();

    tools::UniqueFd read_;
    tools::UniqueFd write_;
    std::unique_ptr<modbus_t, Free> context_;
};

}  // namespace kt9::sim
