// SPDX-License-Identifier: GPL-3.0-or-later
// What a rewrite keeps besides the records: a base linked in from another disk stays a link and
// its target gets the new contents; the permission bits and the owner stay; a base its owner made
// read-only is refused; and a rewrite with nothing to change leaves the file as it is.
#include "support/TempDir.h"

#include "core/comments/Comments.h"
#include "core/repair/Repair.h"
#include "core/storage/Options.h"
#include "core/text/Cp1251.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zd;
using zd::test::crlf;
using zd::test::rec;
using zd::test::TempDir;
namespace fsys = std::filesystem;

namespace {

const std::string kRing = W("Предмет 'ring silver кольцо'").str();
const std::string kMail = W("Предмет 'mail chain кольчуга'").str();
const std::string kWeight = W("Вес: 1, стоимость: 250, уровень: 12.").str();

// A base with a duplicate and a wrong last line, so that every rewrite below changes it.
std::string untidyBase() {
    return crlf(test::cat({rec({kRing, kWeight, "junk"}), rec({kMail, kWeight}), rec({kRing, kWeight})}));
}

struct Rewrite {
    const char* name;
    const char* file; // the file it rewrites
    // Runs it on the folder; true when it reported success.
    std::function<bool(const Workspace&)> run;
};

const std::vector<Rewrite>& rewrites() {
    static const std::vector<Rewrite> all = {
        {"duplicate removal", "master.db",
         [](const Workspace& ws) { return !RemoveDuplicates(ws, "master.db").outcome.failed(); }},
        {"wrong-line removal", "master.db",
         [](const Workspace& ws) { return !RemoveWrongLines(ws, "master.db").outcome.failed(); }},
        {"comment", "master.db",
         [](const Workspace& ws) {
             return AddComment(ws, "master.db", "mail", "note",
                               [](const std::vector<std::string>&) { return Answer::Yes; })
                 .outcome.done();
         }},
        {"options write", "base.opt",
         [](const Workspace& ws) { return WriteOption(ws, "clearlines", "40"); }},
    };
    return all;
}

void seed(const TempDir& dir, const std::string& where = "") {
    dir.write("base.opt", crlf({"defbase = master.db", "master.db = 00000", "clearlines = 0"}));
    dir.write(where + "master.db", untidyBase());
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

} // namespace

TEST(FileProtection, ALinkedFileIsRewrittenAtItsTarget) {
    for (const auto& op : rewrites()) {
        SCOPED_TRACE(op.name);
        // The folder holds a link; the file itself lies in another folder ("on another disk").
        TempDir dir;
        TempDir store;
        seed(dir);
        store.write(op.file, dir.read(op.file));
        fsys::remove(dir.file(op.file));
        fsys::create_symlink(store.file(op.file), dir.file(op.file));

        TempDir reference;
        seed(reference);
        ASSERT_TRUE(op.run(reference.ws()));

        ASSERT_TRUE(op.run(dir.ws()));
        EXPECT_TRUE(fsys::is_symlink(dir.file(op.file)));
        EXPECT_EQ(fsys::read_symlink(dir.file(op.file)), store.file(op.file));
        EXPECT_EQ(store.read(op.file), reference.read(op.file));
        // No scratch file is left in either folder.
        EXPECT_EQ(store.names(), std::vector<std::string>{op.file});
        EXPECT_EQ(dir.namesButKept(), (std::vector<std::string>{"base.opt", "master.db"}));
    }
}

TEST(FileProtection, PermissionBitsAndOwnerSurviveARewrite) {
    for (const auto& op : rewrites()) {
        for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}}) {
            SCOPED_TRACE(std::string(op.name) + " mode " + std::to_string(mode));
            TempDir dir;
            seed(dir);
            const std::string path = dir.file(op.file);
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            // Run by root for once (a player's sudo), the program must not take the file over.
            const bool root = ::geteuid() == 0;
            if (root) {
                ASSERT_EQ(::chown(path.c_str(), 4321, 4321), 0);
            }
            const ino_t before = statOf(path).st_ino;

            ASSERT_TRUE(op.run(dir.ws()));
            const struct stat after = statOf(path);
            EXPECT_NE(after.st_ino, before) << "not rewritten";
            EXPECT_EQ(after.st_mode & 07777, mode);
            if (root) {
                EXPECT_EQ(after.st_uid, 4321u);
                EXPECT_EQ(after.st_gid, 4321u);
            }
        }
    }
}

TEST(FileProtection, ABaseItsOwnerMadeReadOnlyIsRefused) {
    for (const auto& op : rewrites()) {
        if (std::string(op.file) != "master.db") continue;
        SCOPED_TRACE(op.name);
        TempDir dir;
        seed(dir);
        const std::string path = dir.file("master.db");
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        const ino_t before = statOf(path).st_ino;
        EXPECT_FALSE(op.run(dir.ws()));
        EXPECT_EQ(dir.read("master.db"), untidyBase());
        EXPECT_EQ(statOf(path).st_ino, before);
        EXPECT_EQ(statOf(path).st_mode & 07777, 0444u);
    }
    // The manual addition appends: it is refused the same way.
    TempDir dir;
    seed(dir);
    ASSERT_EQ(::chmod(dir.file("master.db").c_str(), 0444), 0);
    EXPECT_TRUE(AddItemByHand(dir.ws(), "master.db", {kMail}, true).outcome.failed());
    EXPECT_EQ(dir.read("master.db"), untidyBase());
}

TEST(FileProtection, ARewriteWithNothingToChangeLeavesTheFileAlone) {
    struct Case {
        const char* name;
        std::string base;
        bool rewritten; // the bytes would change
    };
    const std::string tidy = crlf(test::cat({rec({kRing, kWeight}), rec({kMail, kWeight})}));
    const std::vector<Case> cases = {
        {.name = "a base in order", .base = tidy, .rewritten = false},
        // Without duplicates or wrong lines the new base still differs in its line ends: written.
        {.name = "a base with LF line ends",
         .base = kRing + "\n" + kWeight + "\n<<--VORN-->>\n",
         .rewritten = true},
    };
    const std::vector<std::pair<const char*, std::function<RepairResult(const Workspace&)>>> ops = {
        {"duplicate removal", [](const Workspace& ws) { return RemoveDuplicates(ws, "master.db"); }},
        {"wrong-line removal", [](const Workspace& ws) { return RemoveWrongLines(ws, "master.db"); }},
    };
    for (const auto& [opName, run] : ops) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(opName) + ": " + c.name);
            TempDir dir;
            dir.write("master.db", c.base);
            const ino_t before = statOf(dir.file("master.db")).st_ino;
            const RepairResult r = run(dir.ws());
            EXPECT_FALSE(r.outcome.failed());
            EXPECT_EQ(statOf(dir.file("master.db")).st_ino != before, c.rewritten);
            EXPECT_EQ(dir.namesButKept(), std::vector<std::string>{"master.db"});
            // The replaced file is kept as the base's earlier state; a base left alone keeps none.
            EXPECT_EQ(dir.kept("master.db"),
                      c.rewritten ? (std::vector<std::string>{"00000001.base", "00000001.state"})
                                  : std::vector<std::string>{});
        }
    }
}
