// SPDX-License-Identifier: GPL-3.0-or-later
// Programs that change the files of one folder take turns, and so do programs that change one base
// through links from several folders: readers take no lock (a rewrite puts a whole new file in
// place by a rename, an append is journalled), so a search, a count, an export or the windows
// start whatever runs beside them, and a log followed in a terminal stops nobody.
#pragma once

#include "core/storage/Workspace.h"

#include <string>
#include <vector>

namespace zd {

// How long a writer waits for another one to finish before it gives up.
inline constexpr int kWriteWaitMs = 10000;

class WriteLock {
public:
    // Takes the folder's writing turn (a lock of the folder itself: its scratch files, "base.opt"
    // and "follow.pos" are shared by every writer) and, with `basePath`, the base file itself: the
    // file a link names, so that a base linked into another folder is covered too. Waits up to
    // `waitMs` for another writer. A lock that the file system cannot give (a network file system
    // without such locks) does not stop the change. A lock the program itself holds already (a
    // change waiting for the player's answer while the event loop runs a log's step) is not held,
    // without a wait. With Turn::HeldAlready only the base is taken, inside a change that holds
    // the turn.
    enum class Turn { Take, HeldAlready };
    explicit WriteLock(const Workspace& ws, const std::string& basePath = {}, int waitMs = kWriteWaitMs,
                       Turn turn = Turn::Take);
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    // False when another program went on writing for longer than the wait: nothing may be changed.
    bool held() const { return m_held; }

private:
    std::vector<std::string> m_keys;
    bool m_held = false;
};

} // namespace zd
