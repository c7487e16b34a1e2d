/*
 * Gives ReplaceInvalidUtf8 the replacement it needs: one U+FFFD per bad byte.
 */
#include "tools/host/sinks/ValidUtf8.h"

namespace kt9::host {

std::string ValidUtf8(std::string_view text) {
    return ReplaceInvalidUtf8(text,
                              [](std::string& out, std::uint8_t) { out += kUtf8Replacement; });
}

}  // namespace kt9::host
