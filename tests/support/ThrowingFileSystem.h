// SPDX-License-Identifier: GPL-3.0-or-later
// A file system that throws from a chosen read, as an allocation that fails in the middle of a
// reading does, and counts the files left open: the parts of a big base read on several threads
// must carry such a failure to the caller and close what they opened.
#pragma once

#include "core/storage/FileSystem.h"

#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

namespace zd::test {

// What ThrowingFileSystem throws: no failure the program itself raises.
struct ThrownInARead : std::runtime_error {
    ThrownInARead() : std::runtime_error("thrown in a read") {}
};

class ThrowingFileSystem : public FileSystem {
public:
    // `seekThrows(offset)`: whether a move of a reader to `offset` throws (a part of a base that
    // is not the first begins with one).
    explicit ThrowingFileSystem(std::function<bool(std::uint64_t)> seekThrows)
        : m_seekThrows(std::move(seekThrows)) {}

    int open(const std::string& path, Open mode) override {
        const int fd = FileSystem::open(path, mode);
        if (fd >= 0) {
            const std::lock_guard lock(m_mutex);
            m_open.insert(fd);
        }
        return fd;
    }
    bool close(int fd) override {
        {
            const std::lock_guard lock(m_mutex);
            m_open.erase(fd);
        }
        return FileSystem::close(fd);
    }
    bool seek(int fd, std::uint64_t offset) override {
        if (m_seekThrows(offset)) {
            const std::lock_guard lock(m_mutex);
            ++m_thrown;
            throw ThrownInARead();
        }
        return FileSystem::seek(fd, offset);
    }

    // The descriptors opened and not closed.
    std::size_t stillOpen() const {
        const std::lock_guard lock(m_mutex);
        return m_open.size();
    }
    int thrown() const {
        const std::lock_guard lock(m_mutex);
        return m_thrown;
    }

private:
    std::function<bool(std::uint64_t)> m_seekThrows;
    mutable std::mutex m_mutex;
    std::set<int> m_open;
    int m_thrown = 0;
};

} // namespace zd::test
