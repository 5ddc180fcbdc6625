// Memory for the large tables of the import and the duplicate removal. A table of a million lines
// fills tens of megabytes, and on some machines each fresh 4 KiB page costs a fault that is
// dearer than the work done in it; so the memory is taken from the system in one piece, zeroed
// by it, and marked for huge pages where the system has them.
#pragma once

#include <cstddef>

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

} // namespace zd
