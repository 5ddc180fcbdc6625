// SPDX-License-Identifier: GPL-3.0-or-later
// One copy of the windows at a time on a working directory: a lock held while the windows run, so
// that a player does not work on one folder in two sets of windows. It stops no other program:
// `zirudere-cli` commands, a followed log and the windows run side by side, the readers without any
// lock and the writers each taking their turn (storage/WriteLock).
#pragma once

#include <string>

namespace zd {

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock of `dir`, waiting up to `waitMs` milliseconds for another holder to let go;
    // false when another program holds it.
    bool acquire(const std::string& dir, int waitMs);
    void release();

private:
    int m_fd = -1;
};

} // namespace zd
