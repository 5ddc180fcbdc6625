// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/LargeBuffer.h"

#include <new>
#include <utility>

#include <sys/mman.h>

namespace zd {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kPage = 4096;
} // namespace

LargeBuffer::LargeBuffer(std::size_t bytes) : m_size(bytes) {
    if (bytes == 0) return;
    // Whole huge pages from 2 MiB on, so that no part of the buffer falls back to small pages.
    const std::size_t unit = bytes >= kHugePage ? kHugePage : kPage;
    m_mapped = (bytes + unit - 1) / unit * unit;
    void* p = ::mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Only a hint: without huge pages the buffer works the same.
    if (unit == kHugePage) ::madvise(p, m_mapped, MADV_HUGEPAGE);
#endif
    m_data = static_cast<char*>(p);
}

LargeBuffer::~LargeBuffer() {
    if (m_data) ::munmap(m_data, m_mapped);
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        if (m_data) ::munmap(m_data, m_mapped);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

} // namespace zd
