// SPDX-License-Identifier: GPL-3.0-or-later
// The player's folder made ready at its first start from the desktop menu, and left alone after.
#include "core/texts/Texts.h"
#include "support/FailingFileSystem.h"
#include "support/TempDir.h"

#include "core/startup/PlayerFolder.h"
#include "core/storage/FileSystem.h"
#include "core/text/Cp1251.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace zd;
using zd::test::crlf;
using zd::test::rec;
using zd::test::TempDir;

namespace {

// The home path goes into MakePlayerFolder and comes back as the imppath line of the default
// base.opt.
const std::string kHome = "/home/player/";
// These are the exact bytes the first start must write to base.opt: CRLF lines, master.db as the
// default base with its flags line, and clearlines 0.
const std::string kDefaults =
    crlf({"imppath = /home/player/", "defbase = master.db", "master.db = 00000", "clearlines = 0"});

// Every entry under a folder, by its path relative to it, with its bytes; a folder as "<dir>".
std::map<std::string, std::string> tree(const TempDir& root) {
    std::map<std::string, std::string> files;
    namespace fsys = std::filesystem;
    // The walk is recursive, so a file or folder made at any depth under the root shows up in the
    // comparison with the expected map.
    for (const auto& entry : fsys::recursive_directory_iterator(root.path())) {
        const std::string name = fsys::relative(entry.path(), root.path()).string();
        files[name] = entry.is_directory() ? "<dir>" : root.read(name);
    }
    return files;
}

} // namespace

// What the first start makes, from what the folder (the data folder "data", the player's folder
// "data/zirudere" in it) held before.
TEST(PlayerFolder, FirstStartMakesOnlyWhatIsMissing) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> before; // "<dir>" marks a folder
        std::map<std::string, std::string> after;
    };
    // Two records make a non-empty base, which shows that an existing master.db keeps its bytes
    // instead of being replaced by an empty one.
    const std::string records = crlf(rec({"a"})) + crlf(rec({"b"}));
    // These options name another default base. A folder holding them counts as started before, so
    // neither master.db nor a new base.opt is made, even though master.db is absent.
    const std::string ownOptions = crlf({"defbase = mine.db", "mine.db = 10000", "clearlines = 500"});
    const std::vector<Case> cases = {
        {"no data folder yet",
         {},
         {{"data", "<dir>"},
          {"data/zirudere", "<dir>"},
          {"data/zirudere/base.opt", kDefaults},
          {"data/zirudere/master.db", ""}}},
        {"an empty folder of the player's choosing",
         {{"data", "<dir>"}, {"data/zirudere", "<dir>"}},
         {{"data", "<dir>"},
          {"data/zirudere", "<dir>"},
          {"data/zirudere/base.opt", kDefaults},
          {"data/zirudere/master.db", ""}}},
        {"bases copied in before the first start keep their records",
         {{"data", "<dir>"}, {"data/zirudere", "<dir>"}, {"data/zirudere/master.db", records}},
         {{"data", "<dir>"},
          {"data/zirudere", "<dir>"},
          {"data/zirudere/base.opt", kDefaults},
          {"data/zirudere/master.db", records}}},
        {"a folder started before, its default base since removed",
         {{"data", "<dir>"}, {"data/zirudere", "<dir>"}, {"data/zirudere/base.opt", ownOptions}},
         {{"data", "<dir>"}, {"data/zirudere", "<dir>"}, {"data/zirudere/base.opt", ownOptions}}},
        {"a folder in use",
         {{"data", "<dir>"},
          {"data/zirudere", "<dir>"},
          {"data/zirudere/base.opt", ownOptions},
          {"data/zirudere/mine.db", records},
          {"data/zirudere/intro", "hello"}},
         {{"data", "<dir>"},
          {"data/zirudere", "<dir>"},
          {"data/zirudere/base.opt", ownOptions},
          {"data/zirudere/mine.db", records},
          {"data/zirudere/intro", "hello"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        for (const auto& [name, bytes] : c.before) {
            if (bytes == "<dir>")
                std::filesystem::create_directory(root.file(name));
            else
                root.write(name, bytes);
        }
        // Each case calls MakePlayerFolder twice, without and with a trailing slash. The second
        // call must leave the tree exactly as the first did, so a repeated call changes nothing
        // and the slash makes no difference.
        for (const char* path : {"data/zirudere", "data/zirudere/"}) {
            SCOPED_TRACE(path);
            const Outcome outcome = MakePlayerFolder(root.file(path), kHome);
            // The outcome's text is Windows-1251, so it is converted for the test log to show it
            // readably.
            EXPECT_EQ(outcome.kind, Outcome::Kind::Done) << cp1251ToUtf8(outcome.text);
            EXPECT_EQ(tree(root), c.after);
        }
    }
}

TEST(PlayerFolder, MadeFoldersAreThePlayersAlone) {
    TempDir root;
    ASSERT_TRUE(MakePlayerFolder(root.file("share/zirudere"), kHome).done());
    // Both folders that the call creates, the parent as well as the player's folder, get mode
    // 0700: read, write and search for the owner, and nothing for group or others.
    for (const char* name : {"share", "share/zirudere"}) {
        struct stat st {};
        ASSERT_EQ(::stat(root.file(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << name;
    }
}

// A folder that cannot be made: the path's text and the system's cause, and nothing made.
TEST(PlayerFolder, AFolderThatCannotBeMadeIsSaidWithItsCause) {
    TempDir root;
    // A plain file named "data" blocks the creation of data/zirudere. The cause reported is
    // EEXIST, and afterwards the root still holds only that file.
    root.write("data", "a file where the data folder should be");
    Outcome outcome = MakePlayerFolder(root.file("data/zirudere"), kHome);
    EXPECT_EQ(outcome.kind, Outcome::Kind::WriteFailed);
    EXPECT_EQ(outcome.text, W("Не удалось создать папку ").str() + root.file("data/zirudere"));
    EXPECT_EQ(outcome.cause, systemCauseText(EEXIST));
    EXPECT_EQ(root.names(), std::vector<std::string>{"data"});

    // With true as its second argument, FailingFileSystem fails the chosen call (first through
    // fourth) and every call after it with ENOSPC. Each run checks that the failure is reported
    // with that cause, wherever in the sequence it falls.
    for (int failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE("failing call " + std::to_string(failing));
        TempDir dir;
        test::FailingFileSystem full(failing, true, ENOSPC);
        {
            // The guard installs the failing file system only inside this block, so the checks
            // after it go to the real disk.
            test::FileSystemGuard guard(&full);
            outcome = MakePlayerFolder(dir.file("a/zirudere"), kHome);
        }
        EXPECT_EQ(outcome.kind, Outcome::Kind::WriteFailed);
        EXPECT_EQ(outcome.cause, systemCauseText(ENOSPC));
        // base.opt is written last: its absence lets the next start complete the folder.
        EXPECT_FALSE(dir.exists("a/zirudere/base.opt"));
    }
}
