// SPDX-License-Identifier: GPL-3.0-or-later
// Memory for the large tables of the import and the duplicate removal. A table of a million lines
// fills tens of megabytes, and on some machines each fresh 4 KiB page costs a fault that is
// dearer than the work done in it; so the memory is taken from the system in one piece, zeroed
// by it, and marked for huge pages where the system has them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace zd {

class LargeBuffer {
public:
    LargeBuffer() = default;
    // `bytes` zero bytes; throws std::bad_alloc when the system has no memory left.
    explicit LargeBuffer(std::size_t bytes);
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mapped = 0;
};

// A growing array of plain values in a LargeBuffer: pushed and read as a std::vector's, but in huge
// pages where the system has them. Room reserved ahead costs nothing until it is filled.
template <class T> class LargeArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    void reserve(std::size_t n) {
        if (n > capacity()) regrow(n);
    }
    void push_back(const T& value) {
        if (m_size == capacity()) regrow(std::max<std::size_t>(2 * capacity(), 1024));
        data()[m_size++] = value;
    }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_size; }

private:
    T* data() const { return reinterpret_cast<T*>(m_buffer.data()); }
    std::size_t capacity() const { return m_buffer.size() / sizeof(T); }
    void regrow(std::size_t n) {
        LargeBuffer bigger(n * sizeof(T));
        if (m_size > 0) std::memcpy(bigger.data(), m_buffer.data(), m_size * sizeof(T));
        m_buffer = std::move(bigger);
    }

    LargeBuffer m_buffer;
    std::size_t m_size = 0;
};

} // namespace zd
