// SPDX-License-Identifier: GPL-3.0-or-later
// A file system that fails a chosen call among those that change files (open for writing, write,
// flush, close after writing, cut, rename, link, make a folder, delete), the way a full disk or a broken
// medium does.
#pragma once

#include "storage/FileSystem.h"

#include <cerrno>
#include <functional>
#include <set>

namespace zd::test {

class FailingFileSystem : public FileSystem {
public:
    // Fails call number `k` (counted from 1); with `sticky`, every call after it fails too, as on a
    // full disk, except deletions, renames and cuts, which need no room.
    explicit FailingFileSystem(int k = 0, bool sticky = false, int error = ENOSPC)
        : m_failAt(k), m_sticky(sticky), m_error(error) {}

    int open(const std::string& path, Open mode) override;
    bool write(int fd, const char* buf, std::size_t n) override;
    bool sync(int fd) override;
    bool close(int fd) override;
    bool rename(const std::string& from, const std::string& to) override;
    bool remove(const std::string& path) override;
    bool truncate(int fd, std::uint64_t size) override;
    bool makeDir(const std::string& path) override;
    bool link(const std::string& from, const std::string& to) override;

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

// Runs an operation once with each of its file-changing calls failing in turn, from the first,
// until a run in which no call failed. Each run: `prepare` sets up the files, `operation` runs
// under a file system that fails call k (and every call after it with `sticky`), and
// `check(failed)` looks at what it left, with the real file system back in place. Returns the
// number of runs, the last being the one in which nothing failed.
int forEachFailingCall(const std::function<void()>& prepare, const std::function<void()>& operation,
                       const std::function<void(bool failed)>& check, bool sticky = false);

} // namespace zd::test
