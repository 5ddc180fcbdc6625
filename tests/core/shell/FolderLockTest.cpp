// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TempDir.h"

#include "shell/FolderLock.h"

#include <gtest/gtest.h>

using zd::FolderLock;
using zd::test::TempDir;

// A second lock fails even after waiting while the first holds the folder; once released, it takes
// the folder at once.
TEST(FolderLock, OneHolderAtATimeAndFreedOnRelease) {
    TempDir dir;
    FolderLock first, second;
    ASSERT_TRUE(first.acquire(dir.path(), 0));
    EXPECT_FALSE(second.acquire(dir.path(), 100));
    first.release();
    EXPECT_TRUE(second.acquire(dir.path(), 0));
}
