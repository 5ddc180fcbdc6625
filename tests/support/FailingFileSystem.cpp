// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailingFileSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zd::test {

bool FailingFileSystem::fail() {
    ++m_calls;
    bool now = m_calls == m_failAt || (m_sticky && m_failAt > 0 && m_calls > m_failAt);
    if (now) {
        m_failedOnce = true;
        errno = m_error;
        m_lastError = systemCauseText(m_error);
    }
    return now;
}

int FailingFileSystem::open(const std::string& path, Open mode) {
    if (mode == Open::Read) return FileSystem::open(path, mode);
    if (fail()) return -1;
    int fd = FileSystem::open(path, mode);
    if (fd >= 0) m_writable.insert(fd);
    return fd;
}

bool FailingFileSystem::write(int fd, const char* buf, std::size_t n) {
    if (fail()) {
        // A full disk takes part of the data before it refuses the rest.
        if (n > 1) FileSystem::write(fd, buf, n / 2);
        return false;
    }
    return FileSystem::write(fd, buf, n);
}

bool FailingFileSystem::sync(int fd) {
    return fail() ? false : FileSystem::sync(fd);
}

bool FailingFileSystem::close(int fd) {
    if (m_writable.erase(fd) && fail()) {
        FileSystem::close(fd);
        return false;
    }
    return FileSystem::close(fd);
}

bool FailingFileSystem::rename(const std::string& from, const std::string& to) {
    // A rename within a folder needs no room on the disk.
    if (m_sticky && m_failAt > 0 && m_calls >= m_failAt) return FileSystem::rename(from, to);
    return fail() ? false : FileSystem::rename(from, to);
}

bool FailingFileSystem::remove(const std::string& path) {
    // A full disk that refuses every write from some point on still lets files be deleted and
    // renamed: a lasting failure spares those, a single failure may hit one.
    if (m_sticky && m_failAt > 0 && m_calls >= m_failAt) return FileSystem::remove(path);
    return fail() ? false : FileSystem::remove(path);
}

bool FailingFileSystem::truncate(int fd, std::uint64_t size) {
    // Cutting a file frees room: a full disk allows it, as it allows deletions.
    if (m_sticky && m_failAt > 0 && m_calls >= m_failAt) return FileSystem::truncate(fd, size);
    return fail() ? false : FileSystem::truncate(fd, size);
}

bool FailingFileSystem::makeDir(const std::string& path) {
    return fail() ? false : FileSystem::makeDir(path);
}

// A second name needs a directory entry, which a full disk may refuse.
bool FailingFileSystem::link(const std::string& from, const std::string& to) {
    return fail() ? false : FileSystem::link(from, to);
}

int forEachFailingCall(const std::function<void()>& prepare, const std::function<void()>& operation,
                       const std::function<void(bool failed)>& check, bool sticky) {
    for (int k = 1;; ++k) {
        SCOPED_TRACE((sticky ? "every call from " : "failing call ") + std::to_string(k));
        prepare();
        FailingFileSystem failing(k, sticky);
        {
            FileSystemGuard guard(&failing);
            operation();
        }
        check(failing.failed());
        if (!failing.failed()) return k;
    }
}

} // namespace zd::test
