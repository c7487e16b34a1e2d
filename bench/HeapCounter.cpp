/*
 * Replaces the global operator new and delete to count allocations, and reads heap use from
 * malloc's statistics. Deletes leave the count alone, so it only grows and callers compare two
 * readings.
 */
#include "bench/HeapCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> newCalls{0};

void* CountedAllocation(std::size_t size) {
    newCalls.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would pass for exhausted memory here, so an empty request
    // takes one byte.
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

}  // namespace

// The replacements count and forward to malloc; the library's other forms
// (nothrow, sized delete) call these.
void* operator new(std::size_t size) {
    return CountedAllocation(size);
}
void* operator new[](std::size_t size) {
    return CountedAllocation(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}

namespace kt9::bench {

std::size_t NewCalls() {
    return newCalls.load(std::memory_order_relaxed);
}

std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    // Blocks that malloc maps separately appear only in hblkhd, so both figures are needed.
    return info.uordblks + info.hblkhd;
}

}  // namespace kt9::bench
