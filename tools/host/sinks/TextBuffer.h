#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

namespace kt9::host {

// Text that grows by appends made inline. std::string's append is a call of
// ~50 instructions; a JSON line makes two per member, which was a fifth of
// the cost of writing a cycle's events.
class TextBuffer {
public:
    void Append(char c) {
        if (size_ == capacity_) {
            Grow(1);
        }
        data_[size_++] = c;
    }
    void Append(const char* text, std::size_t size) {
        if (capacity_ - size_ < size) {
            Grow(size);
        }
        std::copy_n(text, size, data_.get() + size_);
        size_ += size;
    }
    void Append(std::string_view text) { Append(text.data(), text.size()); }

    // The last character; '\0' while empty.
    char Back() const { return size_ == 0 ? '\0' : data_[size_ - 1]; }
    std::size_t Size() const { return size_; }
    std::string_view View() const { return {data_.get(), size_}; }
    void Clear() { size_ = 0; }

private:
    void Grow(std::size_t more);

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace kt9::host
