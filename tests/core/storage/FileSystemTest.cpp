// SPDX-License-Identifier: GPL-3.0-or-later
// The file-system seam: a file's size by its name, and the cause of a failure kept for the thread
// that met it.
#include "core/storage/FileSystem.h"
#include "core/text/Cp1251.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

using namespace zd;
using zd::test::TempDir;

TEST(FileSystem, TheSizeOfAFileByItsName) {
    TempDir dir;
    dir.write("three.db", "abc");
    dir.write("empty.db", "");
    struct Case {
        const char* name;
        std::string path;
        std::int64_t size;
    };
    const Case cases[] = {
        {"a file", dir.file("three.db"), 3},
        {"an empty file", dir.file("empty.db"), 0},
        {"a missing file", dir.file("missing.db"), -1},
        {"a folder", dir.path(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs().fileSize(c.path), c.size);
    }
}

// Two threads that fail different calls at once read each the cause of its own failure, whichever
// failed last: the threads that read the parts of a big base never name another's cause.
TEST(FileSystem, EachThreadReadsTheCauseOfItsOwnFailure) {
    TempDir dir;
    dir.write("file.db", "abc");
    std::mutex mutex;
    std::condition_variable changed;
    int step = 0;
    // Each thread waits for its step, does what it is given, and hands the next step on.
    auto inTurn = [&](int mine, const auto& what) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return step == mine; });
        what();
        ++step;
        changed.notify_all();
    };
    std::string first, second;
    // The first thread fails, the second fails otherwise after it; then each reads its cause.
    std::thread a([&] {
        inTurn(0, [&] { EXPECT_LT(fs().open(dir.file("missing.db"), FileSystem::Open::Read), 0); });
        inTurn(2, [&] { first = fs().lastError(); });
    });
    std::thread b([&] {
        inTurn(1, [&] { EXPECT_FALSE(fs().makeDir(dir.file("file.db") + "/sub")); });
        inTurn(3, [&] { second = fs().lastError(); });
    });
    a.join();
    b.join();
    EXPECT_EQ(first, systemCauseText(ENOENT));
    EXPECT_EQ(second, systemCauseText(ENOTDIR));
    // Forgetting is for the thread that forgets: another's cause stays.
    fs().clearError();
    std::thread c([&] {
        EXPECT_LT(fs().open(dir.file("missing.db"), FileSystem::Open::Read), 0);
        std::thread d([] { fs().clearError(); });
        d.join();
        EXPECT_EQ(fs().lastError(), systemCauseText(ENOENT));
    });
    c.join();
    EXPECT_EQ(fs().lastError(), "");
}
