// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/startup/FolderLock.h"

#include "core/storage/FileSystem.h"

#include <chrono>
#include <thread>

namespace zd {

FolderLock::~FolderLock() {
    release();
}

bool FolderLock::acquire(const std::string& dir, int waitMs) {
    release();
    std::string path = (dir.empty() ? std::string(".") : dir) + "/.zirudere.lock";
    // Made when missing, never emptied: the lock file holds nothing, only its lock counts.
    int fd = fs().open(path, FileSystem::Open::Overwrite);
    // A folder in which no lock file can be made cannot have its files rewritten either.
    if (fd < 0) return true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const FileSystem::Lock lock = fs().tryLock(fd);
        if (lock == FileSystem::Lock::Taken) {
            m_fd = fd;
            return true;
        }
        if (lock == FileSystem::Lock::Failed) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    fs().close(fd);
    return false;
}

void FolderLock::release() {
    if (m_fd >= 0) {
        fs().close(m_fd);
        m_fd = -1;
    }
}

} // namespace zd
