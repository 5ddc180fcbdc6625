// SPDX-License-Identifier: GPL-3.0-or-later
// The rewrite of a file through a scratch file beside it: what stands under the file's name and
// beside it after each way a rewrite ends.
#include "support/FailingFileSystem.h"
#include "support/TempDir.h"

#include "core/storage/Rewrite.h"
#include "core/text/Cp1251.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace zd;
using zd::test::TempDir;

namespace {

// The five ways a rewrite can end: commit(true), commit(true) with Unchanged::Keep, commit(false)
// for a source not read whole, an explicit abandon(), or leaving the scope with none of these so
// only the destructor decides.
enum class End { Commit, CommitKeep, NotReadWhole, Abandon, Destroy };

// One row of the table: the starting bytes, the lines written and how they are stored, how the
// rewrite ends, and what must stand under the file's name afterwards.
struct RewriteCase {
    const char* name;
    std::string old;                // the file's bytes before
    std::vector<std::string> lines; // the lines written
    FileEncoding encoding;          // as the rewrite is asked to store them
    End end;
    bool committed;    // what commit() says (true for the ends without it)
    std::string after; // the file's bytes after
    bool sameFile;     // the old file was left in place (not renamed over)
};

} // namespace

TEST(Rewrite, EndsAsAskedAndLeavesNoScratchFile) {
    // The Windows-1251 case stores this string byte for byte with the default encoding, while the
    // UTF-8 case expects it converted back to the UTF-8 spelled in the source, after the mark.
    const std::string word = W("Предмет 'меч'").str();
    const std::vector<RewriteCase> cases = {
        {.name = "commit replaces",
         .old = "a\r\n",
         .lines = {"b", "c"},
         .encoding = {},
         .end = End::Commit,
         .committed = true,
         .after = "b\r\nc\r\n",
         .sameFile = false},
        {.name = "commit replaces equal bytes too",
         .old = "b\r\n",
         .lines = {"b"},
         .encoding = {},
         .end = End::Commit,
         .committed = true,
         .after = "b\r\n",
         .sameFile = false},
        {.name = "Keep leaves equal bytes in place",
         .old = "b\r\n",
         .lines = {"b"},
         .encoding = {},
         .end = End::CommitKeep,
         .committed = true,
         .after = "b\r\n",
         .sameFile = true},
        {.name = "Keep still replaces other bytes",
         .old = "b\n",
         .lines = {"b"},
         .encoding = {},
         .end = End::CommitKeep,
         .committed = true,
         .after = "b\r\n",
         .sameFile = false},
        {.name = "a source not read whole is not replaced",
         .old = "a\r\n",
         .lines = {"b"},
         .encoding = {},
         .end = End::NotReadWhole,
         .committed = false,
         .after = "a\r\n",
         .sameFile = true},
        {.name = "abandon keeps the file",
         .old = "a\r\n",
         .lines = {"b"},
         .encoding = {},
         .end = End::Abandon,
         .committed = true,
         .after = "a\r\n",
         .sameFile = true},
        {.name = "destruction abandons",
         .old = "a\r\n",
         .lines = {"b"},
         .encoding = {},
         .end = End::Destroy,
         .committed = true,
         .after = "a\r\n",
         .sameFile = true},
        {.name = "UTF-8 with its mark",
         .old = "x\r\n",
         .lines = {word},
         .encoding = {.utf8 = true, .bom = true},
         .end = End::Commit,
         .committed = true,
         .after = "\xEF\xBB\xBF"
                  "Предмет 'меч'\r\n",
         .sameFile = false},
        {.name = "Windows-1251",
         .old = "x\r\n",
         .lines = {word},
         .encoding = {},
         .end = End::Commit,
         .committed = true,
         .after = word + "\r\n",
         .sameFile = false},
    };
    // Each case gets its own TempDir, so names() sees only the files this case left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("f", c.old);
        // The inode taken here is compared with the one after the rewrite: a new inode means the
        // scratch was renamed over the file, an equal one means the old file was left in place.
        struct stat before {};
        ASSERT_EQ(::stat(dir.file("f").c_str(), &before), 0);
        // Starts true so the Abandon and Destroy ends, which never call commit(), match the true
        // their rows hold.
        bool committed = true;
        {
            // The rewrite lives in an inner block so its destructor has run before any check
            // below; the scratch name "f.tmp" is resolved beside the file, as the next line
            // checks.
            Rewrite rw(dir.file("f"), "f.tmp", c.encoding);
            EXPECT_EQ(rw.scratch(), dir.file("f.tmp"));
            for (const auto& l : c.lines)
                rw.line(l);
            // The scratch exists while lines are still being written, before any end is chosen.
            EXPECT_TRUE(dir.exists("f.tmp"));
            if (c.end == End::Commit) committed = rw.commit(true);
            // Keep compares the written bytes with the old ones: old "b\r\n" and line "b" give
            // equal bytes, so the inode stays; old "b\n" differs from "b\r\n", so the file is
            // still replaced.
            if (c.end == End::CommitKeep) committed = rw.commit(true, Unchanged::Keep);
            if (c.end == End::NotReadWhole) committed = rw.commit(false);
            if (c.end == End::Abandon) rw.abandon();
        }
        EXPECT_EQ(committed, c.committed);
        EXPECT_EQ(dir.read("f"), c.after);
        // For every end, including the destructor alone, the scratch is gone and only "f" remains.
        EXPECT_EQ(dir.names(), std::vector<std::string>{"f"});
        struct stat after {};
        ASSERT_EQ(::stat(dir.file("f").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, c.sameFile);
    }
}

// The database is reached through a symbolic link, so the rewrite must act on the file the link
// names and leave the link itself alone.
TEST(Rewrite, ReplacesTheFileALinkNamesAndKeepsItsMode) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("disk"));
    dir.write("disk/base.db", "a\r\n");
    ::chmod(dir.file("disk/base.db").c_str(), 0600);
    // The link's relative target is resolved from the link's own directory, so it names
    // dir/disk/base.db.
    std::filesystem::create_symlink("disk/base.db", dir.file("base.db"));
    Rewrite rw(dir.file("base.db"), "ttemp", {});
    // The scratch is placed beside the file the link resolves to, in disk, and not beside the
    // link.
    EXPECT_EQ(rw.scratch(), dir.file("disk/ttemp"));
    rw.line("b");
    ASSERT_TRUE(rw.commit(true));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("base.db")));
    EXPECT_EQ(dir.read("disk/base.db"), "b\r\n");
    EXPECT_FALSE(dir.exists("disk/ttemp"));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("disk/base.db").c_str(), &st), 0);
    // The mask keeps only the permission bits, dropping the file-type bits of st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Rewrite, AFailedWriteLeavesTheFileAsItWas) {
    // Each changing call of the rewrite (open, write, flush, close, rename) fails in turn: the file keeps its
    // bytes, no scratch stays.
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        TempDir dir;
        dir.write("f", "a\r\n");
        bool committed;
        {
            // One run per changing call named above, k from 1 to 5; failing and its guard live
            // only inside this block, so the checks below read the directory after both are gone.
            zd::test::FailingFileSystem failing(k);
            zd::test::FileSystemGuard guard(&failing);
            Rewrite rw(dir.file("f"), "f.tmp", {});
            rw.line("b");
            committed = rw.commit(true);
            // Confirms the injected failure was actually reached in this run, so no k passes
            // without a failure.
            EXPECT_TRUE(failing.failed());
        }
        EXPECT_FALSE(committed);
        EXPECT_EQ(dir.read("f"), "a\r\n");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"f"});
    }
}
