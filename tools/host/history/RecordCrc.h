#pragma once

#include <cstddef>
#include <cstdint>

namespace kt9::host {

// CRC-32 as zlib and PNG compute it (reflected 0x04C11DB7, all ones in and
// out): "123456789" gives 0xCBF43926.
std::uint32_t RecordCrc(const unsigned char* bytes, std::size_t size);

}  // namespace kt9::host
