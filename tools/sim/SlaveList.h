#pragma once

#include <string>
#include <vector>

namespace kt9::sim {

// A list of slave addresses as people write it: "1", "1,2,3", "1-16",
// "1-4,7". Returns the addresses in ascending order; throws
// std::invalid_argument saying what is wrong (an address outside 1..247, a
// range that runs backwards, an address listed twice, an empty item).
std::vector<int> ParseSlaveList(const std::string& text);

// The addresses in the short form ParseSlaveList reads: "1-4,7".
std::string SlaveListText(const std::vector<int>& slaves);

}  // namespace kt9::sim
