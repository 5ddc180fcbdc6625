// SPDX-License-Identifier: GPL-3.0-or-later
// A file system that fails a chosen call among those that change files (open for writing, write,
// flush, close after writing, cut, rename, link, make a folder, delete), the way a full disk or a broken
// medium does.
#pragma once

#include "core/storage/FileSystem.h"

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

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
    // The files or folders the failed calls were about, in order (for a write, flush or close, the
    // file the descriptor was opened on): tell a failure in the folder of kept states from one of
    // the base. A lasting failure may hit several, the first one borne (a kept state's description
    // completed after the change) and a later one stopping the operation.
    const std::vector<std::string>& failedPaths() const { return m_failedPaths; }
    // The first of them; empty when none failed.
    std::string failedPath() const { return m_failedPaths.empty() ? std::string() : m_failedPaths.front(); }

private:
    bool fail(const std::string& path);
    std::string pathOf(int fd) const;
    int m_failAt;
    bool m_sticky;
    int m_error;
    int m_calls = 0;
    bool m_failedOnce = false;
    std::vector<std::string> m_failedPaths;
    std::map<int, std::string> m_writable; // descriptors open for writing, with their files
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
// In `check`: the failedPath() of the run being checked.
const std::string& failingCallPath();

// What an operation says when the state of `base` could not be kept because the disk is full (the
// failing file system's error), the call that failed being about `failedPath`; empty when that
// path lies outside the folder of kept states, where the operation's own text is said.
std::string keptStateFailureText(const std::string& failedPath, const std::string& base);
// Whether a failure of a lasting run may be told either way: the text the operation said is its own
// when some failed call lay outside the folder of kept states, or the kept-state text of the first
// that lay inside it.
bool toldFailureFits(const FailingFileSystem& failing, const std::string& base, const std::string& told,
                     const std::string& ownText);
// In `check`: what an operation on `base` says of the run's failing call, `ownText` being its own
// text for a failure outside the folder of kept states.
inline std::string failureTextOfRun(const std::string& base, const std::string& ownText) {
    const std::string kept = keptStateFailureText(failingCallPath(), base);
    return kept.empty() ? ownText : kept;
}

} // namespace zd::test
