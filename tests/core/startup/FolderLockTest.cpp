// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TempDir.h"

#include "core/startup/FolderLock.h"
#include "core/storage/WriteLock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using zd::FolderLock;
using zd::test::TempDir;

TEST(FolderLock, OneHolderAtATimeAndFreedOnRelease) {
    TempDir dir;
    FolderLock first, second;
    ASSERT_TRUE(first.acquire(dir.path(), 0));
    EXPECT_FALSE(second.acquire(dir.path(), 100));
    first.release();
    EXPECT_TRUE(second.acquire(dir.path(), 0));
}

namespace {

// What another program finds, asked in a child process: whether it could take the windows' hold
// and the writers' turn of the folder now.
std::pair<bool, bool> anotherProgramTakes(const std::string& dir) {
    int report[2];
    if (::pipe(report) != 0) return {false, false};
    const pid_t child = ::fork();
    if (child == 0) {
        FolderLock windows;
        const char found[2] = {windows.acquire(dir, 0) ? 'y' : 'n',
                               zd::WriteLock(zd::Workspace{dir}, {}, 0).held() ? 'y' : 'n'};
        ::_exit(::write(report[1], found, 2) == 2 ? 0 : 1);
    }
    char found[2] = {0, 0};
    ::close(report[1]);
    const bool read = ::read(report[0], found, 2) == 2;
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    return {read && found[0] == 'y', read && found[1] == 'y'};
}

} // namespace

// The windows hold the folder against a second copy of the windows only: writers take their turn
// beside them, one at a time.
TEST(FolderLock, WindowsStopNoWriterAndWritersTakeTurns) {
    TempDir dir;
    EXPECT_EQ(anotherProgramTakes(dir.path()), std::make_pair(true, true));
    FolderLock windows;
    ASSERT_TRUE(windows.acquire(dir.path(), 0));
    EXPECT_EQ(anotherProgramTakes(dir.path()), std::make_pair(false, true));
    {
        const zd::WriteLock turn(dir.ws(), {}, 0);
        ASSERT_TRUE(turn.held());
        EXPECT_EQ(anotherProgramTakes(dir.path()), std::make_pair(false, false));
    }
    windows.release();
    EXPECT_EQ(anotherProgramTakes(dir.path()), std::make_pair(true, true));
}
