// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/texts/Texts.h"
#include "support/FailingFileSystem.h"
#include "support/TempDir.h"

#include "core/startup/Startup.h"
#include "core/storage/Base.h"
#include "core/text/Cp1251.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace zd;
using zd::test::crlf;
using zd::test::rec;
using zd::test::TempDir;

namespace {
const std::string kHome = "/home/player/";
// This is the count status expected for a default base holding n records.
std::string count(int n) {
    return W("Всего описаний в базе: ").str() + std::to_string(n);
}
} // namespace

TEST(Startup, FirstStartInAFolderWithOnlyTheIntro) {
    TempDir dir;
    dir.write("intro", "Hello");
    // The folder holds only the intro. The start writes the default base.opt and returns the two
    // notice lines. Since no .db file exists, it also reports master.db missing, with an empty
    // base list and -1 selected.
    StartupResult r = RunStartup(dir.ws(), kHome);
    EXPECT_TRUE(r.introFound);
    EXPECT_EQ(r.intro, "Hello");
    EXPECT_TRUE(r.optionsCreated);
    EXPECT_EQ(r.optionsNotice,
              (std::vector<std::string>{
                  W("Файл base.opt не найден. Настройки сброшены на настройки по умолчанию.").str(),
                  W("Если есть необходимость, исправьте их.").str()}));
    EXPECT_EQ(dir.read("base.opt"), crlf({"imppath = /home/player/", "defbase = master.db",
                                          "master.db = 00000", "clearlines = 0"}));
    EXPECT_EQ(r.outcome.kind, Outcome::Kind::Done);
    EXPECT_EQ(r.lineLimit, 0);
    EXPECT_EQ(r.defaultBase, "master.db");
    EXPECT_EQ(r.countStatus, W("Файл master.db не найден").str());
    EXPECT_TRUE(r.bases.empty());
    EXPECT_EQ(r.selected, -1);
}

TEST(Startup, DefaultBaseWithoutOptionsLineGetsItsFlags) {
    TempDir dir;
    dir.write("intro", "x");
    // Three records make the count status read 3.
    dir.write("master.db", crlf(test::cat({rec({"A"}), rec({"B"}), rec({"C"})})));
    dir.write("base.opt", crlf({"defbase = master.db", "clearlines = 40"}));
    StartupResult r = RunStartup(dir.ws(), kHome);
    EXPECT_FALSE(r.optionsCreated);
    EXPECT_EQ(r.lineLimit, 40);
    EXPECT_EQ(r.countStatus, count(3));
    EXPECT_EQ(r.bases, std::vector<std::string>{"master.db"});
    EXPECT_EQ(r.selected, 0);
    // master.db is named by defbase but has no flags line, so "master.db = 00000" is appended
    // after the existing lines, which keep their order.
    EXPECT_EQ(dir.read("base.opt"), crlf({"defbase = master.db", "clearlines = 40", "master.db = 00000"}));
}

TEST(Startup, DefaultBaseInOtherLetterCaseSelectsTheFile) {
    TempDir dir;
    dir.write("a.db", "");
    dir.write("master.db", crlf(rec({"A"})));
    // defbase is written in capitals. The lookup still matches the file master.db, and defaultBase
    // takes the name as the folder has it.
    dir.write("base.opt",
              crlf({"defbase = MASTER.DB", "clearlines = 0", "a.db = 11111", "master.db = 00000"}));
    StartupResult r = RunStartup(dir.ws(), kHome);
    // The base is the file: its flags and its list entry are those of "master.db".
    EXPECT_EQ(r.defaultBase, "master.db");
    EXPECT_EQ(r.bases, (std::vector<std::string>{"a.db", "master.db"}));
    EXPECT_EQ(r.selected, 1);
    // The file is found under the name written in another case, as on the file systems the
    // bases come from.
    EXPECT_EQ(r.countStatus, count(1));
}

TEST(Startup, TheDefaultNameSelectsTheExactFileBeforeOtherCases) {
    // Two files differ only in case, with different record counts (2 and 1). Each spelling in
    // defbase selects its own file, so an exact match wins over a case-insensitive one.
    for (const std::string def : {"Master.db", "master.db"}) {
        SCOPED_TRACE(def);
        TempDir dir;
        dir.write("Master.db", crlf(test::cat({rec({"A"}), rec({"B"})})));
        dir.write("master.db", crlf(rec({"A"})));
        dir.write("base.opt", crlf({"defbase = " + def, "clearlines = 0"}));
        StartupResult r = RunStartup(dir.ws(), kHome);
        ASSERT_EQ(r.bases, (std::vector<std::string>{"Master.db", "master.db"}));
        // selected indexes the list of bases, which is in byte order. "Master.db" therefore comes
        // before "master.db", because 'M' is 0x4D and 'm' is 0x6D.
        EXPECT_EQ(r.bases[static_cast<std::size_t>(r.selected)], def);
        EXPECT_EQ(r.defaultBase, def);
        EXPECT_EQ(r.countStatus, count(def == "Master.db" ? 2 : 1));
    }
}

TEST(Startup, ADefaultBaseOutsideTheFolderIsNotRead) {
    TempDir outer;
    outer.write("victim.db", crlf(rec({"A"})));
    std::filesystem::create_directory(outer.file("work"));
    const Workspace ws{outer.file("work")};
    // A defbase starting with "../" names a file outside the workspace. The start reports
    // badBaseNameText, selects nothing, and leaves the outside file's bytes untouched.
    outer.write("work/base.opt", crlf({"defbase = ../victim.db", "clearlines = 0"}));
    StartupResult r = RunStartup(ws, kHome);
    EXPECT_EQ(r.countStatus, badBaseNameText());
    EXPECT_EQ(r.selected, -1);
    EXPECT_EQ(outer.read("victim.db"), crlf(rec({"A"})));
}

TEST(Startup, ScratchFilesOfAKilledRewriteAreRemoved) {
    TempDir dir;
    dir.write("base.opt", crlf({"defbase = master.db", "clearlines = 0", "master.db = 00000"}));
    dir.write("master.db", crlf(rec({"A"})));
    // These scratch names are removed by RunStartup and again by PrepareFolder. The match is
    // case-sensitive, so "TTEMP" stays, and searches.opt is kept while searches.tmp goes.
    for (auto name : {"ttemp", "wrong.tmp", "commtemp", "imptemp", "temp.opt", "searches.tmp"})
        dir.write(name, "half a copy");
    // A player's file that only resembles a scratch name stays, and so do the saved searches.
    dir.write("TTEMP", "mine");
    dir.write("searches.opt", "rings = ring\r\n");
    RunStartup(dir.ws(), kHome);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"TTEMP", "base.opt", "master.db", "searches.opt"}));

    for (auto name : {"ttemp", "commtemp", "searches.tmp"})
        dir.write(name, "half a copy");
    PrepareFolder(dir.ws(), kHome);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"TTEMP", "base.opt", "master.db", "searches.opt"}));
}

// base.opt that is there but cannot be read as a file (its link's disk is not mounted, a folder
// in its place): the start and the preparation refuse, and nothing takes its place.
TEST(Startup, AnOptionsFileThatCannotBeReadIsRefusedAndLeftAlone) {
    const std::string text =
        W("Файл настроек base.opt недоступен: это ссылка на несуществующий файл или папка. Настройки не "
          "прочитаны.")
            .str();
    struct Case {
        const char* name;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        void (*make)(const TempDir& dir);
    };
    const std::vector<Case> cases = {
        {"a link to a file that is gone",
         [](const TempDir& dir) {
             // The link points into a folder that does not exist, so the name base.opt is present
             // but cannot be opened as a file.
             std::filesystem::create_symlink(dir.file("gone/base.opt"), dir.file("base.opt"));
         }},
        {"a folder", [](const TempDir& dir) { std::filesystem::create_directory(dir.file("base.opt")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("intro", "Hello");
        dir.write("x.db", "");
        c.make(dir);
        const StartupResult r = RunStartup(dir.ws(), kHome);
        // The refusal comes before the bases are listed: the intro is still read, but the base
        // list and count status stay empty.
        EXPECT_EQ(r.outcome.kind, Outcome::Kind::Refused);
        EXPECT_EQ(r.outcome.text, text);
        EXPECT_EQ(r.intro, "Hello");
        EXPECT_FALSE(r.optionsCreated);
        EXPECT_TRUE(r.bases.empty());
        EXPECT_EQ(r.countStatus, "");
        const PrepareResult p = PrepareFolder(dir.ws(), kHome);
        EXPECT_EQ(p.outcome.kind, Outcome::Kind::Refused);
        EXPECT_EQ(p.outcome.text, text);
        // Neither call puts a regular file in place of the unreadable entry, and neither leaves
        // temp.opt behind.
        EXPECT_FALSE(std::filesystem::is_regular_file(dir.file("base.opt")));
        EXPECT_FALSE(dir.exists("temp.opt"));
    }
}

TEST(Startup, ClearlinesNotANumberStopsBeforeTheBases) {
    for (std::string value : {"abc", ""}) {
        SCOPED_TRACE(value);
        TempDir dir;
        dir.write("x.db", "");
        const std::string opts = crlf({"defbase = x.db", "clearlines = " + value});
        dir.write("base.opt", opts);
        StartupResult r = RunStartup(dir.ws(), kHome);
        // A clearlines value that is not an integer, empty included, refuses the start with a
        // message quoting the value. The check comes before any .db file is given flags, so
        // base.opt keeps its bytes.
        ASSERT_EQ(r.outcome.kind, Outcome::Kind::Refused);
        EXPECT_EQ(r.outcome.text, "'" + value + "' is not a valid integer value");
        EXPECT_TRUE(r.bases.empty());
        EXPECT_EQ(r.countStatus, "");
        EXPECT_EQ(dir.read("base.opt"), opts); // no flags were given to x.db
    }
}

TEST(Startup, ListsBasesInAnyLetterCaseInByteOrderAndGivesThemFlags) {
    TempDir dir;
    for (auto name : {"b.db", "A.DB", "c.Db", "notes.txt", "db", "x.dbx"})
        dir.write(name, "");
    std::filesystem::create_directory(dir.file("dir.db"));
    dir.write("мечи.db", ""); // the source is UTF-8, as file names are on disk
    dir.write("base.opt", crlf({"defbase = b.db", "clearlines = 0", "b.db =", "c.Db = 10101"}));
    StartupResult r = RunStartup(dir.ws(), kHome);
    // The list is in byte order. Capitals sort before lowercase ('A' before 'b'), and the Cyrillic
    // name's bytes are all above ASCII, so it comes last.
    EXPECT_EQ(r.bases, (std::vector<std::string>{"A.DB", "b.db", "c.Db", "dir.db", W("мечи.db").str()}));
    EXPECT_EQ(r.selected, 1);
    // Existing flag lines keep their place. "b.db =" with no value becomes "b.db = 00000 ", with a
    // trailing blank. Bases that have no line get "= 00000" appended in list order.
    EXPECT_EQ(dir.read("base.opt"), crlf({"defbase = b.db", "clearlines = 0", "b.db = 00000 ", "c.Db = 10101",
                                          "A.DB = 00000", "dir.db = 00000", W("мечи.db = 00000").str()}));
}

TEST(Startup, MissingIntroIsReportedAndTheStartGoesOn) {
    TempDir dir;
    StartupResult r = RunStartup(dir.ws(), kHome);
    // A missing intro only clears introFound: the defaults are still written and master.db is
    // still named.
    EXPECT_FALSE(r.introFound);
    EXPECT_TRUE(r.optionsCreated);
    EXPECT_EQ(r.defaultBase, "master.db");
}

TEST(PrepareFolder, WritesDefaultsAndFlagsLikeTheStart) {
    TempDir dir;
    dir.write("z.db", "");
    ASSERT_FALSE(PrepareFolder(dir.ws(), kHome).optionsWriteFailed);
    // PrepareFolder writes the same default lines as the start, then appends the flags line for
    // z.db after them.
    EXPECT_EQ(dir.read("base.opt"), crlf({"imppath = /home/player/", "defbase = master.db",
                                          "master.db = 00000", "clearlines = 0", "z.db = 00000"}));
}

TEST(Startup, ACutAppendThatCannotBeCompletedIsSaid) {
    TempDir dir;
    dir.write("base.opt", crlf({"defbase = master.db", "clearlines = 0", "master.db = 00000"}));
    const std::string old = crlf(rec({"A"}));
    const std::string write = crlf(rec({"B"}));
    // master.db holds the old record plus the first two bytes of the new one, as if the write had
    // been cut off. The journal's header gives the old size and the write's size, and the full
    // write follows it.
    dir.write("master.db", old + write.substr(0, 2));
    const std::string journal =
        "ZIRUDERE-APPEND " + std::to_string(old.size()) + " " + std::to_string(write.size()) + "\n" + write;
    dir.write("master.db.append", journal);
    {
        // The disk is full: the completion's first write fails, and so does everything after it.
        test::FailingFileSystem full(1, true);
        // Every file call fails from the first one, so the completion cannot proceed. Both entry
        // points report the pending append, and the journal keeps its exact bytes.
        test::FileSystemGuard guard(&full);
        StartupResult r = RunStartup(dir.ws(), kHome);
        EXPECT_EQ(r.pendingAppends, std::vector<std::string>{pendingAppendText("master.db")});
        PrepareResult p = PrepareFolder(dir.ws(), kHome);
        EXPECT_EQ(p.pendingAppends, std::vector<std::string>{pendingAppendText("master.db")});
    }
    EXPECT_EQ(dir.read("master.db.append"), journal);
    // With room again, the next start completes it and says nothing.
    StartupResult r = RunStartup(dir.ws(), kHome);
    EXPECT_TRUE(r.pendingAppends.empty());
    EXPECT_EQ(dir.read("master.db"), old + write);
    EXPECT_FALSE(dir.exists("master.db.append"));
}

TEST(Startup, TheIntroSaysWhetherItIsUtf8) {
    // Notepad saves the intro as UTF-8 with a byte-order mark; the window shows its letters, and
    // a Windows-1251 intro stays as stored.
    struct Case {
        const char* name;
        std::string bytes;
        std::string intro;
        bool utf8;
    };
    // A UTF-8 byte-order mark is stripped and sets introUtf8. UTF-8 without a mark is flagged too.
    // Windows-1251 bytes are kept as stored and not flagged, and so is pure ASCII, though it is
    // valid UTF-8.
    const std::vector<Case> cases = {
        {.name = "UTF-8 with a byte-order mark",
         .bytes = "\xEF\xBB\xBFПривет ☺\r\n",
         .intro = "Привет ☺\r\n",
         .utf8 = true},
        {.name = "UTF-8 without one", .bytes = "Привет ☺", .intro = "Привет ☺", .utf8 = true},
        {.name = "an RTF saved as UTF-8",
         .bytes = "\xEF\xBB\xBF{\\rtf1 Привет}",
         .intro = "{\\rtf1 Привет}",
         .utf8 = true},
        {.name = "Windows-1251",
         .bytes = test::fromUtf8("CP1251", "Привет"),
         .intro = test::fromUtf8("CP1251", "Привет"),
         .utf8 = false},
        {.name = "ASCII", .bytes = "Hello", .intro = "Hello", .utf8 = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("intro", c.bytes);
        StartupResult r = RunStartup(dir.ws(), kHome);
        EXPECT_TRUE(r.introFound);
        EXPECT_EQ(r.intro, c.intro);
        EXPECT_EQ(r.introUtf8, c.utf8);
    }
}

TEST(Startup, DefaultBaseOfAnOptionsFileWithAByteOrderMark) {
    // Notepad's UTF-8 put the mark before "defbase": the key was not found and the count was 0.
    TempDir dir;
    dir.write("base.opt", "\xEF\xBB\xBF"
                          "defbase = master.db\r\nmaster.db = 00000\r\nclearlines = 0\r\n");
    // The mark must be skipped for defbase to be found in base.opt. The base also starts with a
    // mark and still counts one record.
    dir.write("master.db", "\xEF\xBB\xBFПредмет 'меч'\r\n<<--VORN-->>\r\n");
    StartupResult r = RunStartup(dir.ws(), kHome);
    EXPECT_EQ(r.defaultBase, "master.db");
    EXPECT_EQ(r.countStatus, count(1));
    EXPECT_EQ(r.selected, 0);
    // base.opt keeps its exact bytes, mark included, because master.db already has its flags line
    // and nothing needs appending.
    EXPECT_EQ(dir.read("base.opt"), "\xEF\xBB\xBF"
                                    "defbase = master.db\r\nmaster.db = 00000\r\nclearlines = 0\r\n");
}
