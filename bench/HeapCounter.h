#pragma once

#include <cstddef>

namespace kt9::bench {

// Calls of the global operator new since the program started. The program
// that links HeapCounter.cpp counts them; jsoncpp's own malloc calls for
// texts are not among them.
std::size_t NewCalls();

// Bytes the C heap hands out right now, whether through operator new or
// malloc, with malloc's own bookkeeping per block.
std::size_t HeapInUse();

}  // namespace kt9::bench
