// SPDX-License-Identifier: GPL-3.0-or-later
// One program at a time on a working directory: a lock file held while the program runs, so that
// two instances never rewrite the same base at once.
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
