// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/storage/WriteLock.h"

#include "core/storage/FileSystem.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace zd {

namespace {

// The locks this program holds, by what they lock.
struct Held {
    int fd = -1;
};
std::mutex g_mutex;
std::map<std::string, Held>& heldLocks() {
    static std::map<std::string, Held> locks;
    return locks;
}

using Clock = std::chrono::steady_clock;

// Waits for `take` to give Taken or Failed until the deadline; Held when the time ran out.
template <class Take> FileSystem::Lock waitFor(Take take, Clock::time_point deadline) {
    for (;;) {
        const FileSystem::Lock lock = take();
        if (lock != FileSystem::Lock::Held || Clock::now() >= deadline) return lock;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The folder's writing turn: a lock of the folder itself, so that no file is made for it. -1 with
// true when no lock can be had there.
bool takeTurn(const std::string& dir, Clock::time_point deadline, int& fd) {
    fd = fs().openFolder(dir);
    if (fd < 0) return true;
    const FileSystem::Lock lock = waitFor([&] { return fs().tryLock(fd); }, deadline);
    if (lock == FileSystem::Lock::Taken) return true;
    fs().close(fd);
    fd = -1;
    return lock == FileSystem::Lock::Failed;
}

// The base file itself. A file put in its place while the lock was waited for (a rewrite renames a
// new file over it) is locked anew: the lock of a file no name leads to guards nothing.
bool takeBase(const std::string& target, Clock::time_point deadline, int& fd) {
    for (;;) {
        fd = -1;
        // A base made by the change itself has nothing to lock yet.
        if (!fs().isFile(target)) return true;
        fd = fs().open(target, FileSystem::Open::Read);
        if (fd < 0) return true;
        const FileSystem::Lock lock = waitFor([&] { return fs().tryLock(fd); }, deadline);
        if (lock == FileSystem::Lock::Taken && fs().holds(target, fd)) return true;
        fs().close(fd);
        fd = -1;
        if (lock == FileSystem::Lock::Failed) return true;
        if (lock == FileSystem::Lock::Held) return false;
    }
}

} // namespace

WriteLock::WriteLock(const Workspace& ws, const std::string& basePath, int waitMs, Turn turn) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    // The error a failed lock leaves is no cause of the change's own failure.
    const std::string before = fs().lastError();
    std::lock_guard guard(g_mutex);
    m_held = true;
    auto take = [&](const std::string& key, auto taker) {
        // Held by this program already: by a change that waits for the player (a confirmation
        // dialog) while the event loop runs a log's step. It cannot let go while this one waits.
        if (heldLocks().count(key) != 0) return false;
        int fd = -1;
        if (!taker(fd)) return false;
        heldLocks()[key] = Held{fd};
        m_keys.push_back(key);
        return true;
    };
    const std::string dir = ws.dir.empty() ? std::string(".") : ws.dir;
    if (turn == Turn::Take)
        m_held = take("turn " + dir, [&](int& fd) { return takeTurn(dir, deadline, fd); });
    if (m_held && !basePath.empty()) {
        const std::string target = fs().resolveLink(basePath);
        m_held = take("base " + target, [&](int& fd) { return takeBase(target, deadline, fd); });
    }
    if (before.empty()) fs().clearError();
}

WriteLock::~WriteLock() {
    std::lock_guard guard(g_mutex);
    for (const auto& key : m_keys) {
        auto found = heldLocks().find(key);
        if (found == heldLocks().end()) continue;
        if (found->second.fd >= 0) fs().close(found->second.fd);
        heldLocks().erase(found);
    }
}

} // namespace zd
