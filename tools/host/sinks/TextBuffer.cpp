/*
 * Moves the text into a new block at least twice as large, so a run of small appends copies it
 * seldom.
 */
#include "tools/host/sinks/TextBuffer.h"

#include <algorithm>
#include <utility>

namespace kt9::host {

void TextBuffer::Grow(std::size_t more) {
    const std::size_t capacity = std::max({capacity_ * 2, size_ + more, std::size_t{256}});
    auto data = std::make_unique<char[]>(capacity);
    std::copy_n(data_.get(), size_, data.get());
    data_ = std::move(data);
    capacity_ = capacity;
}

}  // namespace kt9::host
