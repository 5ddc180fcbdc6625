// SPDX-License-Identifier: GPL-3.0-or-later
// Every change of a base keeps the state before it, and an undo gives that state back byte for
// byte; the undo is itself a change that can be undone.
#include "support/FailingFileSystem.h"
#include "support/Identifications.h"
#include "support/TempDir.h"

#include "core/backups/Backups.h"
#include "core/bases/Bases.h"
#include "core/comments/Comments.h"
#include "core/follow/LogFollower.h"
#include "core/import/ImportLog.h"
#include "core/kept/KeptStates.h"
#include "core/repair/Repair.h"
#include "core/startup/Startup.h"
#include "core/storage/FileSystem.h"
#include "core/storage/Options.h"
#include "core/texts/Outcome.h"
#include "core/texts/Texts.h"
#include "core/versions/VersionStore.h"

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

// What a restore of the state says; `later` when the base held changes newer than the state's own.
std::string restoredText(const KeptState& state, bool later) {
    return cp("Восстановлено состояние базы до изменения «") + state.operation + cp("» от ") + state.time +
           (later ? cp(". Более поздние изменения базы тоже отменены; её состояние перед восстановлением "
                       "сохранено, и отмена возвращает его.")
                  : ".");
}

// An identification of a log as the game prints it, told from the others by its name.
std::vector<std::string> helmNamed(int n) {
    std::vector<std::string> lines = kHelm;
    lines[0] = cp("Предмет 'helm iron шлем номер ") + std::to_string(n) + "'";
    return lines;
}

// A file system on which every call that writes into the folder of kept states fails with
// `error`, and every other call succeeds: the base stays writable.
class FailingKeptStates : public FileSystem {
public:
    explicit FailingKeptStates(int error) : m_error(error) {}
    int open(const std::string& path, Open mode) override {
        return mode != Open::Read && under(path) ? refuse(-1) : FileSystem::open(path, mode);
    }
    bool link(const std::string& from, const std::string& to) override {
        return under(to) ? refuse(false) : FileSystem::link(from, to);
    }
    bool makeDir(const std::string& path) override {
        return under(path) ? refuse(false) : FileSystem::makeDir(path);
    }

private:
    static bool under(const std::string& path) { return path.find("/backups") != std::string::npos; }
    template <class T> T refuse(T value) {
        errno = m_error;
        noteError();
        return value;
    }
    int m_error;
};

struct Change {
    const char* name;
    std::function<Outcome(const TempDir&)> run;
    const char* operation; // as the list of kept states names it
    std::string baseAfter = "master.db";
    // Makes the folder the change needs, after the seed.
    std::function<void(const TempDir&)> prepare = {};
};

const std::vector<Change>& changes() {
    static const std::vector<Change> all = {
        {"import", [](const TempDir& d) { return ImportLog(d.ws(), "master.db", "./game.log").outcome; },
         "импорт лога"},
        {"manual addition",
         [](const TempDir& d) { return AddItemByHand(d.ws(), "master.db", kHelm, true).outcome; },
         "добавление предмета вручную"},
        {"duplicate removal", [](const TempDir& d) { return RemoveDuplicates(d.ws(), "master.db").outcome; },
         "удаление дубликатов"},
        {"wrong-line removal", [](const TempDir& d) { return RemoveWrongLines(d.ws(), "master.db").outcome; },
         "удаление неправильных строк"},
        {"comment",
         [](const TempDir& d) {
             return AddComment(d.ws(), "master.db", "mail", cp("из клада"),
                               [](const std::vector<std::string>&) { return Answer::Yes; })
                 .outcome;
         },
         "комментарий"},
        {"rename",
         [](const TempDir& d) {
             return EditBase(d.ws(), "master.db", "renamed.db", FlagString::fromStored("10100"), false);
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
        ASSERT_FALSE(change.run(dir).failed());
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

namespace {

// The ring identified again with another hitroll, and the mail with another armour class.
std::vector<std::string> ringAgain() {
    std::vector<std::string> lines = kRing;
    lines[4] = cp("ИзменЯет хитролл на 3.");
    return lines;
}
std::vector<std::string> mailAgain() {
    std::vector<std::string> lines = kMail;
    lines[4] = cp("ИзменЯет армор класс на -14.");
    return lines;
}

// The folder of seed() whose base keeps a version of the mail, and a log that identifies the
// ring again with other stats beside a new helm.
void seedWithVersions(const TempDir& dir) {
    seed(dir);
    dir.write("master.db.versions", crlf(rec(mailAgain())));
    dir.write("again.log", crlf(test::cat({{"", "<1250H 300M 140V> "}, ringAgain(), {""}, kHelm, {""}})));
    dir.write("ring.log", crlf(test::cat({{""}, ringAgain(), {""}})));
}

} // namespace

TEST(Undo, TakesBackTheVersionsWithTheBaseAndMovesThemWithIt) {
    std::vector<Change> all = changes();
    all.push_back({"import of a new version",
                   [](const TempDir& d) {
                       const ImportResult r = ImportLog(d.ws(), "master.db", "./again.log");
                       EXPECT_EQ(r.versionsStatus, cp("Новых версий: 1"));
                       return r.outcome;
                   },
                   "импорт лога"});
    all.push_back({"import of versions alone",
                   [](const TempDir& d) {
                       const ImportResult r = ImportLog(d.ws(), "master.db", "./ring.log");
                       EXPECT_EQ(r.added, 0u);
                       EXPECT_EQ(r.versionsAdded, 1u);
                       return r.outcome;
                   },
                   "импорт лога"});
    Change dedupe{
        "duplicate removal that keeps a copy as a version",
        [](const TempDir& d) {
            const RepairResult r = RemoveDuplicates(d.ws(), "master.db");
            EXPECT_EQ(d.read("master.db.versions"), crlf(test::cat({rec(mailAgain()), rec(ringAgain())})));
            return r.outcome;
        },
        "удаление дубликатов"};
    // The base's second ring, identified again, rolled another hitroll.
    dedupe.prepare = [](const TempDir& d) {
        d.write("master.db", crlf(test::cat({rec(kRing), rec(kMail), rec(ringAgain())})));
    };
    all.push_back(dedupe);
    all.push_back({"version deletion", [](const TempDir& d) { return DeleteVersion(d.ws(), "master.db", 1); },
                   "удаление версии"});
    for (const auto& change : all) {
        SCOPED_TRACE(change.name);
        TempDir dir;
        seedWithVersions(dir);
        if (change.prepare) change.prepare(dir);
        const Files before = filesOf(dir);
        ASSERT_FALSE(change.run(dir).failed());
        const Files after = filesOf(dir);
        ASSERT_NE(before, after);
        // A renamed base has its versions under its new name.
        if (change.baseAfter != "master.db") {
            EXPECT_FALSE(dir.exists("master.db.versions"));
            EXPECT_EQ(dir.read(change.baseAfter + ".versions"), before.at("master.db.versions"));
        }
        ASSERT_EQ(ListKeptStates(dir.ws(), change.baseAfter).size(), 1u);

        RestoreResult r = undo(dir, change.baseAfter);
        ASSERT_TRUE(r.outcome.done()) << r.outcome.text;
        EXPECT_EQ(filesOf(dir), before);
        r = undo(dir);
        ASSERT_TRUE(r.outcome.done()) << r.outcome.text;
        EXPECT_EQ(filesOf(dir), after);
        ASSERT_TRUE(undo(dir, change.baseAfter).outcome.done());
        EXPECT_EQ(filesOf(dir), before);
    }
}

TEST(Undo, AnImportThatMadeTheStoreTakesItAway) {
    TempDir dir;
    seed(dir);
    dir.write("again.log", crlf(test::cat({{""}, ringAgain(), {""}})));
    const Files before = filesOf(dir);
    const ImportResult r = ImportLog(dir.ws(), "master.db", "./again.log");
    ASSERT_TRUE(r.outcome.done()) << r.outcome.text;
    EXPECT_EQ(dir.read("master.db.versions"), crlf(rec(ringAgain())));
    ASSERT_TRUE(undo(dir).outcome.done());
    EXPECT_FALSE(dir.exists("master.db.versions"));
    EXPECT_EQ(filesOf(dir), before);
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
        ASSERT_FALSE(change.run(dir).failed()) << change.name;
        states.push_back(filesOf(dir));
    }
    // Going back by restoring each kept state in turn, newest first, passes every state.
    auto kept = ListKeptStates(dir.ws(), "master.db");
    ASSERT_EQ(kept.size(), states.size() - 1);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(i);
        const RestoreResult r = RestoreKeptState(dir.ws(), "master.db", kept[i].number);
        ASSERT_TRUE(r.outcome.done()) << r.outcome.text;
        // The base is as the state's change left it: nothing later is taken back.
        EXPECT_EQ(r.outcome.text, restoredText(kept[i], false));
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
        EXPECT_EQ(r.outcome.text, restoredText(kept[1], true));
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

    const auto imported = ListKeptStates(dir.ws(), "master.db");
    ASSERT_EQ(imported.size(), 1u);
    const RestoreResult r = undo(dir);
    ASSERT_TRUE(r.outcome.done()) << r.outcome.text;
    EXPECT_EQ(r.outcome.text, restoredText(imported[0], true));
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

// With keeping turned off a change keeps no state; a restore of a state kept before it takes that
// change back too. It keeps the base it replaces all the same, and says that it took back more.
TEST(Undo, WithKeepingOffARestoreKeepsTheBaseItReplacesAndSaysSo) {
    const auto& all = changes();
    const Change &import = all[0], &typed = all[1], &dedupe = all[2], &comment = all[4];
    struct Case {
        const char* what;
        const Change& kept;   // made while states were kept
        const Change& unkept; // made with "backups = 0"
        bool restores;
    };
    const std::vector<Case> cases = {
        {"an item typed after a duplicate removal", dedupe, typed, true},
        {"an item typed after an import", import, typed, true},
        {"a comment after a duplicate removal", dedupe, comment, true},
        // The import's state is the base's first bytes, which the removal changed and nobody kept.
        {"a duplicate removal after an import", import, dedupe, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        seed(dir);
        const Files before = filesOf(dir);
        ASSERT_FALSE(c.kept.run(dir).failed());
        ASSERT_TRUE(WriteOption(dir.ws(), "backups", "0"));
        ASSERT_FALSE(c.unkept.run(dir).failed());
        const Files unkept = filesOf(dir);
        const auto kept = ListKeptStates(dir.ws(), "master.db");
        ASSERT_EQ(kept.size(), 1u);

        RestoreResult r = undo(dir);
        if (!c.restores) {
            EXPECT_EQ(r.outcome.kind, Outcome::Kind::Refused);
            EXPECT_EQ(r.outcome.text,
                      cp("Это состояние не восстановить: начало базы изменено позже самой "
                         "программой, когда прежние состояния не сохранялись (параметр backups "
                         "= 0)."));
            EXPECT_EQ(filesOf(dir), unkept);
            continue;
        }
        ASSERT_TRUE(r.outcome.done()) << r.outcome.text;
        EXPECT_EQ(r.outcome.text, restoredText(kept[0], true));
        EXPECT_EQ(filesOf(dir), before);
        const auto restored = ListKeptStates(dir.ws(), "master.db");
        ASSERT_EQ(restored.size(), 1u);
        EXPECT_EQ(restored[0].operation, cp("отмена: ") + cp(c.kept.operation));
        // The unkept change comes back with the undo of the restore.
        r = undo(dir);
        ASSERT_TRUE(r.outcome.done()) << r.outcome.text;
        EXPECT_EQ(r.outcome.text, restoredText(restored[0], false));
        EXPECT_EQ(filesOf(dir), unkept);
    }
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

// Following a log appends what each reading brought: the run is one kept state, which takes back
// all of it, and does not push the states of other changes out of those kept.
TEST(KeptStates, OneRunOfFollowingIsOneKeptState) {
    TempDir dir;
    seed(dir);
    dir.write("game.log", crlf({"", "<1250H 300M 140V> "}));
    std::vector<std::string> bases = {dir.read("master.db")};
    ASSERT_FALSE(RemoveDuplicates(dir.ws(), "master.db").outcome.failed());
    bases.push_back(dir.read("master.db"));
    int item = 0;
    auto play = [&](LogFollower& follow, int readings) {
        for (int i = 0; i < readings; ++i) {
            dir.write("game.log", dir.read("game.log") + crlf(helmNamed(++item)) + "\r\n");
            const FollowStep step = follow.step();
            ASSERT_TRUE(step.outcome.done()) << step.outcome.text;
            ASSERT_EQ(step.added.size(), 1u);
        }
    };
    {
        LogFollower follow(dir.ws(), "master.db", "game.log");
        ASSERT_TRUE(follow.check().done());
        // The first reading finds where the log ends.
        ASSERT_TRUE(follow.step().added.empty());
        // A few seconds of play: more readings than states are kept.
        play(follow, 12);
        bases.push_back(dir.read("master.db"));
        // Another change in between: the readings after it are a state of their own.
        ASSERT_FALSE(AddItemByHand(dir.ws(), "master.db", kBoots, true).outcome.failed());
        bases.push_back(dir.read("master.db"));
        play(follow, 2);
        bases.push_back(dir.read("master.db"));
    }
    {
        LogFollower follow(dir.ws(), "master.db", "game.log");
        ASSERT_TRUE(follow.step().added.empty());
        play(follow, 3);
        bases.push_back(dir.read("master.db"));
    }
    const auto kept = ListKeptStates(dir.ws(), "master.db");
    std::vector<std::string> operations;
    for (const auto& s : kept)
        operations.push_back(s.operation);
    EXPECT_EQ(operations, cps({"слежение за логом", "слежение за логом", "добавление предмета вручную",
                               "слежение за логом", "удаление дубликатов"}));
    // Going back state by state, newest first, takes back one run, or what came between, at a time.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(i);
        const RestoreResult r = RestoreKeptState(dir.ws(), "master.db", kept[i].number);
        ASSERT_TRUE(r.outcome.done()) << r.outcome.text;
        EXPECT_EQ(r.outcome.text, restoredText(kept[i], false));
        EXPECT_EQ(dir.read("master.db"), bases[bases.size() - 2 - i]);
    }
}

// A state that cannot be kept stops the change; the player reads which folder failed, not that the
// base could not be written, and on a full disk that kept states take room and how to keep fewer.
TEST(KeptStates, AStateThatCannotBeKeptNamesItsFolderAndTheFullDisk) {
    struct Failure {
        int error;
        bool folderStands; // "backups/master.db" was made before
        std::string text;  // "{}" stands for the folder that failed
    };
    const std::string diskFull =
        "Не удалось сохранить прежнее состояние базы master.db в папке {}: на диске нет места. База не "
        "изменена. Сохранённые прежние состояния баз занимают место на диске: уменьшите их число строкой "
        "«backups = 3» в файле base.opt или командой «zirudere-cli option set backups 3» (по умолчанию "
        "хранятся 10 последних, при 0 — ни одного) либо освободите место на диске.";
    const std::vector<Failure> failures = {
        {ENOSPC, true, diskFull},
        {ENOSPC, false, diskFull},
        {EACCES, true, "Не удалось сохранить прежнее состояние базы master.db в папке {}. База не изменена."},
        {EROFS, false, "Не удалось сохранить прежнее состояние базы master.db в папке {}. База не изменена."},
    };
    struct Operation {
        std::string name;
        std::function<void(const TempDir&)> prepare;
        std::function<Outcome(const TempDir&)> run;
    };
    std::vector<Operation> operations;
    for (const auto& change : changes())
        operations.push_back({change.name, [](const TempDir&) {}, change.run});
    // The state the undo restores was kept before the folder began to fail.
    operations.push_back(
        {"undo of a duplicate removal",
         [](const TempDir& d) { ASSERT_FALSE(RemoveDuplicates(d.ws(), "master.db").outcome.failed()); },
         [](const TempDir& d) { return undo(d).outcome; }});
    operations.push_back({"following a log", [](const TempDir&) {},
                          [](const TempDir& d) {
                              LogFollower follow(d.ws(), "master.db", "game.log",
                                                 LogFollower::Start::Beginning);
                              return follow.step().outcome;
                          }});
    for (const auto& failure : failures) {
        for (const auto& op : operations) {
            SCOPED_TRACE(op.name + ", " + systemCauseText(failure.error) +
                         (failure.folderStands ? ", folder stands" : ", no folder"));
            TempDir dir;
            seed(dir);
            if (failure.folderStands) std::filesystem::create_directories(dir.file("backups/master.db"));
            op.prepare(dir);
            // A folder of kept states that stands fails inside; otherwise the making of "backups".
            std::string text = failure.text;
            text.replace(text.find("{}"), 2,
                         std::filesystem::is_directory(dir.file("backups/master.db")) ? "backups/master.db"
                                                                                      : "backups");
            const Files before = filesOf(dir);
            const auto keptBefore = ListKeptStates(dir.ws(), "master.db").size();
            Outcome outcome;
            {
                FailingKeptStates failing(failure.error);
                test::FileSystemGuard guard(&failing);
                outcome = op.run(dir);
            }
            EXPECT_EQ(outcome.kind, Outcome::Kind::WriteFailed);
            EXPECT_EQ(outcome.text, cp(text));
            EXPECT_EQ(outcome.cause, systemCauseText(failure.error));
            EXPECT_EQ(filesOf(dir), before);
            EXPECT_EQ(ListKeptStates(dir.ws(), "master.db").size(), keptBefore);
        }
    }
}
