// SPDX-License-Identifier: GPL-3.0-or-later
// Every change of a base keeps the state before it, and an undo gives that state back byte for
// byte; the undo is itself a change that can be undone.
#include "support/Identifications.h"
#include "support/TempDir.h"

#include "backups/Backups.h"
#include "bases/Bases.h"
#include "comments/Comments.h"
#include "import/ImportLog.h"
#include "repair/Repair.h"
#include "shell/Startup.h"
#include "storage/KeptStates.h"
#include "storage/Options.h"
#include "texts/Outcome.h"
#include "texts/Texts.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace zd;
using zd::test::cp;
using zd::test::cps;
using zd::test::crlf;
using zd::test::kBoots;
using zd::test::kHelm;
using zd::test::kMail;
using zd::test::kRing;
using zd::test::rec;
using zd::test::TempDir;

namespace {

using Files = std::map<std::string, std::string>;

void seed(const TempDir& dir, const std::string& extraOptions = "") {
    dir.write("base.opt", "defbase = master.db\r\nmaster.db = 00000\r\nclearlines = 0\r\n" + extraOptions);
    // A duplicate, a wrong last line and LF line ends: every rewrite has something to change.
    dir.write("master.db", crlf(test::cat({rec(kRing), rec(kMail), rec(kRing)})));
    dir.write("game.log", crlf(test::cat({{"", "<1250H 300M 140V> "}, kHelm, {""}, kBoots, {""}})));
}

// The working folder's files but the kept states, and the options that belong to the bases by
// their values (an undo gives the options their values back; it does not rewrite the file's
// other lines, such as the folder the import remembers).
Files filesOf(const TempDir& dir) {
    Files files;
    for (const auto& name : dir.namesButKept())
        if (!std::filesystem::is_directory(dir.file(name)) && name != "base.opt")
            files[name] = dir.read(name);
    for (const char* key : {"defbase", "master.db", "renamed.db"})
        files[std::string("option ") + key] = ReadOption(dir.ws(), key);
    return files;
}

RestoreResult undo(const TempDir& dir, const std::string& base = "master.db") {
    return UndoLastChange(dir.ws(), base);
}

struct Change {
    const char* name;
    std::function<bool(const TempDir&)> run;
    const char* operation; // as the list of kept states names it
    std::string baseAfter = "master.db";
};

const std::vector<Change>& changes() {
    static const std::vector<Change> all = {
        {"import",
         [](const TempDir& d) { return ImportLog(d.ws(), "master.db", "./game.log").outcome.done(); },
         "импорт лога"},
        {"manual addition",
         [](const TempDir& d) { return !AddItemByHand(d.ws(), "master.db", kHelm, true).outcome.failed(); },
         "добавление предмета вручную"},
        {"duplicate removal",
         [](const TempDir& d) { return !RemoveDuplicates(d.ws(), "master.db").outcome.failed(); },
         "удаление дубликатов"},
        {"wrong-line removal",
         [](const TempDir& d) { return !RemoveWrongLines(d.ws(), "master.db").outcome.failed(); },
         "удаление неправильных строк"},
        {"comment",
         [](const TempDir& d) {
             return AddComment(d.ws(), "master.db", "mail", cp("из клада"),
                               [](const std::vector<std::string>&) { return Answer::Yes; })
                 .outcome.done();
         },
         "комментарий"},
        {"rename",
         [](const TempDir& d) {
             return EditBase(d.ws(), "master.db", "renamed.db", FlagString::fromStored("10100"), false)
                 .done();
         },
         "переименование базы", "renamed.db"},
    };
    return all;
}

} // namespace

TEST(Undo, GivesBackTheBytesOfEveryChangeAndAnUndoOfItGivesTheChangeBack) {
    for (const auto& change : changes()) {
        SCOPED_TRACE(change.name);
        TempDir dir;
        seed(dir);
        const Files before = filesOf(dir);
        ASSERT_TRUE(change.run(dir));
        const Files after = filesOf(dir);
        ASSERT_NE(before, after);

        const auto kept = ListKeptStates(dir.ws(), change.baseAfter);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].operation, cp(change.operation));
        EXPECT_EQ(kept[0].records, 3u);

        RestoreResult r = undo(dir, change.baseAfter);
        ASSERT_TRUE(r.outcome.done()) << r.outcome.text;
        EXPECT_EQ(r.outcome.text, cp("Восстановлено состояние базы до изменения «") + cp(change.operation) +
                                      cp("» от ") + kept[0].time + ".");
        EXPECT_EQ(r.baseName, "master.db");
        EXPECT_EQ(r.countStatus, countRecordsText(3));
        EXPECT_EQ(filesOf(dir), before);
        // The undo kept the state it replaced, and used up the one it restored.
        const auto afterUndo = ListKeptStates(dir.ws(), "master.db");
        ASSERT_EQ(afterUndo.size(), 1u);
        EXPECT_EQ(afterUndo[0].operation, cp("отмена: ") + cp(change.operation));

        r = undo(dir);
        ASSERT_TRUE(r.outcome.done()) << r.outcome.text;
        EXPECT_EQ(r.baseName, change.baseAfter);
        EXPECT_EQ(filesOf(dir), after);
        const auto afterRedo = ListKeptStates(dir.ws(), change.baseAfter);
        ASSERT_EQ(afterRedo.size(), 1u);
        EXPECT_EQ(afterRedo[0].operation, cp("повтор: ") + cp(change.operation));

        // And once more back: the states alternate, the bytes with them.
        ASSERT_TRUE(undo(dir, change.baseAfter).outcome.done());
        EXPECT_EQ(filesOf(dir), before);
    }
}

TEST(Undo, WithoutAKeptStateThereIsNothingToRestore) {
    TempDir dir;
    seed(dir);
    const Files before = filesOf(dir);
    RestoreResult r = undo(dir);
    EXPECT_EQ(r.outcome.kind, Outcome::Kind::NothingFound);
    EXPECT_EQ(r.outcome.text, cp("Нет сохранённых состояний базы master.db."));
    EXPECT_EQ(filesOf(dir), before);
    EXPECT_EQ(undo(dir, "../master.db").outcome.kind, Outcome::Kind::BadInput);
}

TEST(Undo, UndoesChangesOneAfterAnotherNewestFirst) {
    TempDir dir;
    seed(dir);
    std::vector<Files> states = {filesOf(dir)};
    for (const auto& change : changes()) {
        if (change.baseAfter != "master.db") continue;
        ASSERT_TRUE(change.run(dir)) << change.name;
        states.push_back(filesOf(dir));
    }
    // Going back by restoring each kept state in turn, newest first, passes every state.
    auto kept = ListKeptStates(dir.ws(), "master.db");
    ASSERT_EQ(kept.size(), states.size() - 1);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(RestoreKeptState(dir.ws(), "master.db", kept[i].number).outcome.done());
        EXPECT_EQ(filesOf(dir), states[states.size() - 2 - i]);
    }
}

TEST(Undo, AnOlderStateIsRestoredDirectly) {
    for (bool rewriteBetween : {false, true}) {
        SCOPED_TRACE(rewriteBetween ? "a rewrite after the import" : "an addition after the import");
        TempDir dir;
        seed(dir);
        const Files before = filesOf(dir);
        ASSERT_TRUE(ImportLog(dir.ws(), "master.db", "./game.log").outcome.done());
        // The import's state is the base's first bytes: a later rewrite changes them, and the
        // restore takes them from the file the rewrite kept.
        if (rewriteBetween)
            ASSERT_FALSE(RemoveDuplicates(dir.ws(), "master.db").outcome.failed());
        else
            ASSERT_FALSE(AddItemByHand(dir.ws(), "master.db", kHelm, true).outcome.failed());
        const auto kept = ListKeptStates(dir.ws(), "master.db");
        ASSERT_EQ(kept.size(), 2u);
        RestoreResult r = RestoreKeptState(dir.ws(), "master.db", kept[1].number);
        ASSERT_TRUE(r.outcome.done()) << r.outcome.text;
        EXPECT_EQ(filesOf(dir), before);
    }
}

TEST(Undo, KeepsACopyWhenAnotherProgramChangedTheBaseAfterAnAppend) {
    TempDir dir;
    seed(dir);
    const Files before = filesOf(dir);
    ASSERT_TRUE(ImportLog(dir.ws(), "master.db", "./game.log").outcome.done());
    // Another program appends a record: cutting the base back would lose it for good.
    const std::string changed = dir.read("master.db") + crlf(rec(kMail));
    dir.write("master.db", changed);
    const ino_t inode = [&] {
        struct stat st {};
        ::stat(dir.file("master.db").c_str(), &st);
        return st.st_ino;
    }();

    ASSERT_TRUE(undo(dir).outcome.done());
    EXPECT_EQ(filesOf(dir), before);
    // The changed file itself is kept, whole: the undo of the undo gives it back.
    const auto kept = ListKeptStates(dir.ws(), "master.db");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].kind, KeptState::Kind::Whole);
    struct stat st {};
    ASSERT_EQ(::stat(kept[0].data.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);
    ASSERT_TRUE(undo(dir).outcome.done());
    EXPECT_EQ(dir.read("master.db"), changed);
}

TEST(Undo, RefusesAStateThatNoLongerFitsTheBase) {
    TempDir dir;
    seed(dir);
    ASSERT_TRUE(ImportLog(dir.ws(), "master.db", "./game.log").outcome.done());
    // Another program rewrote the base's beginning: the kept length means nothing any more.
    std::string changed = dir.read("master.db");
    changed[10] = 'X';
    dir.write("master.db", changed);
    RestoreResult r = undo(dir);
    EXPECT_EQ(r.outcome.kind, Outcome::Kind::Refused);
    EXPECT_EQ(r.outcome.text, cp("Это состояние не восстановить: начало базы изменено другой программой."));
    EXPECT_EQ(dir.read("master.db"), changed);
    EXPECT_EQ(ListKeptStates(dir.ws(), "master.db").size(), 1u);
}

TEST(Undo, AnImportIntoABaseEndedByAnEndOfFileMarkComesBackWithTheMark) {
    TempDir dir;
    seed(dir);
    const std::string original = crlf(rec(kRing)) + "\x1a\r\n";
    dir.write("master.db", original);
    ASSERT_TRUE(ImportLog(dir.ws(), "master.db", "./game.log").outcome.done());
    ASSERT_EQ(dir.read("master.db").find('\x1a'), std::string::npos);
    ASSERT_TRUE(undo(dir).outcome.done());
    EXPECT_EQ(dir.read("master.db"), original);
}

TEST(KeptStates, ARewriteKeepsTheReplacedFileItselfNotACopy) {
    TempDir dir;
    seed(dir);
    struct stat old {};
    ASSERT_EQ(::stat(dir.file("master.db").c_str(), &old), 0);
    ASSERT_FALSE(RemoveDuplicates(dir.ws(), "master.db").outcome.failed());
    const auto kept = ListKeptStates(dir.ws(), "master.db");
    ASSERT_EQ(kept.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(kept[0].data.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, old.st_ino);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(static_cast<off_t>(st.st_size), old.st_size);
}

TEST(KeptStates, TheNewestAreKeptAsManyAsTheOptionSays) {
    struct Case {
        const char* option;
        std::size_t kept;
    };
    for (const Case& c : {Case{"", 10}, Case{"backups = 3\r\n", 3}, Case{"backups = 0\r\n", 0}}) {
        SCOPED_TRACE(c.option);
        TempDir dir;
        seed(dir, c.option);
        for (int i = 0; i < 12; ++i)
            ASSERT_FALSE(AddItemByHand(dir.ws(), "master.db", kHelm, true).outcome.failed());
        const auto kept = ListKeptStates(dir.ws(), "master.db");
        ASSERT_EQ(kept.size(), c.kept);
        // Newest first, the oldest dropped: the newest state holds 14 records.
        if (!kept.empty()) {
            EXPECT_EQ(kept.front().records, 14u);
            EXPECT_EQ(kept.back().records, 14u - c.kept + 1);
        }
        if (c.kept == 0) {
            EXPECT_FALSE(dir.exists("backups"));
            EXPECT_EQ(undo(dir).outcome.kind, Outcome::Kind::NothingFound);
        }
    }
    EXPECT_TRUE(checkOption("backups", "-1").has_value());
    EXPECT_TRUE(checkOption("backups", "many").has_value());
    EXPECT_FALSE(checkOption("backups", "0").has_value());
}

// A program killed between keeping a state and changing the base leaves a state of a change that
// never happened; the next start clears it, and what was kept before stays.
TEST(KeptStates, AStateOfAChangeThatNeverHappenedIsClearedAtTheNextStart) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&, const std::string& folder)> leave;
    };
    const std::vector<Case> cases = {
        {"a rewrite killed before its rename",
         [](const TempDir& d, const std::string& folder) {
             std::filesystem::create_hard_link(d.file("master.db"), folder + "/00000002.base");
             d.write("backups/master.db/00000002.state",
                     "ZIRUDERE-STATE 1\nkind whole\ntime 2026-12-14 01:00:00\noperation x\nrecords 3\n");
             d.write("restore.tmp", "half");
         }},
        {"an append killed before its first write",
         [](const TempDir& d, const std::string&) {
             const FileMark mark = MarkOfFile(d.file("master.db"));
             d.write(
                 "backups/master.db/00000002.state",
                 "ZIRUDERE-STATE 1\nkind tail\ntime 2026-12-14 01:00:00\noperation x\nrecords 3\nlength " +
                     std::to_string(mark.size) + "\ntail 0\nprefix " + std::to_string(mark.size) + " " +
                     std::to_string(mark.hash) + "\nfrom " + std::to_string(mark.size) + " " +
                     std::to_string(mark.hash) + "\n");
         }},
        {"a description cut short, a scratch file and a data file without one",
         [](const TempDir& d, const std::string&) {
             d.write("backups/master.db/00000002.state", "ZIRUDERE-STATE 1\nkind who");
             d.write("backups/master.db/00000003.tmp", "ZIRUDERE");
             d.write("backups/master.db/00000004.base", "data");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        seed(dir);
        ASSERT_FALSE(RemoveDuplicates(dir.ws(), "master.db").outcome.failed());
        const auto keptBefore = dir.kept("master.db");
        c.leave(dir, dir.file("backups/master.db"));
        RunStartup(dir.ws(), "/home/player/");
        EXPECT_EQ(dir.kept("master.db"), keptBefore);
        EXPECT_FALSE(dir.exists("restore.tmp"));
        ASSERT_EQ(ListKeptStates(dir.ws(), "master.db").size(), 1u);
    }
}
