#pragma once

#include "tools/host/site/Site.h"

#include <optional>
#include <string>

namespace kt9::host {

// "768" or "768-790": registers from 0 to 65535, the first not above the
// last; nothing for anything else.
std::optional<RegisterRange> ParseRegisterRange(const std::string& text);

}  // namespace kt9::host
