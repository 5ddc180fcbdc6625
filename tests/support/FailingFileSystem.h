// A file system that fails a chosen call among those that change files (open for writing, write,
// flush, close after writing, rename, delete), the way a full disk or a broken medium does.
#pragma once

#include "storage/FileSystem.h"

#include <cerrno>
#include <set>

namespace zd::test {

class FailingFileSystem : public FileSystem {
public:
    // Fails call number `k` (counted from 1); with `sticky`, every call after it fails too, as on a
    // full disk, except deletions and renames, which need no room.
    explicit FailingFileSystem(int k = 0, bool sticky = false, int error = ENOSPC)
        : m_failAt(k), m_sticky(sticky), m_error(error) {}

    int open(const std::string& path, Open mode) override;
    bool write(int fd, const char* buf, std::size_t n) override;
    bool sync(int fd) override;
    bool close(int fd) override;
    bool rename(const std::string& from, const std::string& to) override;
    bool remove(const std::string& path) override;

    // The number of changing calls made so far.
    int calls() const { return m_calls; }
    bool failed() const { return m_failedOnce; }

private:
    bool fail();
    int m_failAt;
    bool m_sticky;
    int m_error;
    int m_calls = 0;
    bool m_failedOnce = false;
    std::set<int> m_writable;
};

// Puts a file system in place for the lifetime of the guard.
class FileSystemGuard {
public:
    explicit FileSystemGuard(FileSystem* replacement) : m_old(setFileSystem(replacement)) {}
    ~FileSystemGuard() { setFileSystem(m_old); }

private:
    FileSystem* m_old;
};

} // namespace zd::test
