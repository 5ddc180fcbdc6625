// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FailingFileSystem.h"
#include "support/TempDir.h"

#include "core/storage/Options.h"

#include <gtest/gtest.h>

using namespace zd;
using zd::test::crlf;
using zd::test::TempDir;

namespace {

// Chooses which of the three calls a case makes, and so whether the file is compared afterwards.
enum class Op { Read, Write, Delete };

// before is written with CRLF ends. An empty before writes no file at all, so the call meets a
// missing base.opt.
struct OptionCase {
    const char* name;
    std::vector<std::string> before;
    Op op;
    // key and value are passed to the call; value is used only by Write.
    std::string key, value;
    // For Read: the value read. For Write and Delete: the lines of the file afterwards.
    std::string readResult;
    std::vector<std::string> after;
};

} // namespace

TEST(Options, ReadWriteAndDeleteByTheirPrefixAndCommentRules) {
    // These cases expect the following. A read stops at '#' and drops the blanks around the value.
    // Write replaces only the first matching line, as "key = value " with one trailing blank
    // before any kept comment, and appends "key = value" with no blank when no line matches.
    // Delete removes every matching line. A key matches only when blanks or '=' follow it, and
    // Delete compares the line as stored, leading blanks included.
    const std::vector<OptionCase> cases = {
        {"comment after the value",
         {"imppath = c:\\logs\\ # last log"},
         Op::Read,
         "imppath",
         "",
         "c:\\logs\\",
         {}},
        {"write keeps the comment",
         {"imppath = c:\\logs\\ # last log"},
         Op::Write,
         "imppath",
         "d:\\game\\",
         "",
         {"imppath = d:\\game\\ # last log"}},
        {"a replaced line ends in one blank",
         {"defbase = master.db"},
         Op::Write,
         "defbase",
         "a.db",
         "",
         {"defbase = a.db "}},
        {"an appended line has no blank at its end",
         {"clearlines = 0"},
         Op::Write,
         "defbase",
         "a.db",
         "",
         {"clearlines = 0", "defbase = a.db"}},
        {"blanks in front and none around '='",
         {"   defbase=master.db"},
         Op::Read,
         "defbase",
         "",
         "master.db",
         {}},
        {"such a line is replaced",
         {"   defbase=master.db"},
         Op::Write,
         "defbase",
         "a.db",
         "",
         {"defbase = a.db "}},
        {"delete tests the line as stored",
         {"   defbase=master.db"},
         Op::Delete,
         "defbase",
         "",
         "",
         {"   defbase=master.db"}},
        {"a commented-out line is not read", {"#defbase = old.db"}, Op::Read, "defbase", "", "", {}},
        {"nor written",
         {"#defbase = old.db"},
         Op::Write,
         "defbase",
         "a.db",
         "",
         {"#defbase = old.db", "defbase = a.db"}},
        {"but kept by delete", {"#defbase = old.db"}, Op::Delete, "defbase", "", "", {"#defbase = old.db"}},
        {"the first of two lines is read",
         {"x.db = 11111", "x.db = 00000"},
         Op::Read,
         "x.db",
         "",
         "11111",
         {}},
        {"only the first is written",
         {"x.db = 11111", "x.db = 00000"},
         Op::Write,
         "x.db",
         "10101",
         "",
         {"x.db = 10101 ", "x.db = 00000"}},
        {"delete removes both",
         {"x.db = 11111", "a = b", "x.db = 00000"},
         Op::Delete,
         "x.db",
         "",
         "",
         {"a = b"}},
        {"a key does not read a longer key's line",
         {"master.db.db = 11111", "master.db = 00000"},
         Op::Read,
         "master.db",
         "",
         "00000",
         {}},
        {"nor one that goes on with other characters",
         {"master.db_old.db = 11111", "master.db = 01010"},
         Op::Read,
         "master.db",
         "",
         "01010",
         {}},
        {"nor writes it",
         {"master.db.db = 11111", "master.db = 00000"},
         Op::Write,
         "master.db",
         "10101",
         "",
         {"master.db.db = 11111", "master.db = 10101 "}},
        {"nor deletes it",
         {"master.db.db = 11111", "master.db_old.db = 1", "master.db = 00000"},
         Op::Delete,
         "master.db",
         "",
         "",
         {"master.db.db = 11111", "master.db_old.db = 1"}},
        {"a longer key alone gets a line of its own",
         {"master.db.db = 11111"},
         Op::Write,
         "master.db",
         "10101",
         "",
         {"master.db.db = 11111", "master.db = 10101"}},
        {"blanks between the key and '='", {"master.db   = 10101"}, Op::Read, "master.db", "", "10101", {}},
        {"and deleted with them",
         {"master.db \t= 10101", "a = b"},
         Op::Delete,
         "master.db",
         "",
         "",
         {"a = b"}},
        {"a value loses its outer blanks", {}, Op::Write, "x.db", "  10101  ", "", {"x.db = 10101"}},
        {"key and '=' with nothing after", {"clearlines = "}, Op::Read, "clearlines", "", "", {}},
        {"a key without '='", {"clearlines"}, Op::Read, "clearlines", "", "clearlines", {}},
        {"an empty key belongs to no line", {"a = b"}, Op::Read, "", "", "", {}},
        {"an empty key deletes nothing",
         {"a = b", "", "# note"},
         Op::Delete,
         "",
         "",
         "",
         {"a = b", "", "# note"}},
        {"a value up to the '#'", {"k = a#b"}, Op::Read, "k", "", "a", {}},
        {"blank and odd lines are copied",
         {"", "junk line", "k = 1"},
         Op::Write,
         "k",
         "2",
         "",
         {"", "junk line", "k = 2 "}},
        {"a long line is cut to 255 by a rewrite",
         {std::string(300, 'q')},
         Op::Write,
         "k",
         "v",
         "",
         {std::string(255, 'q'), "k = v"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // crlf joins the lines with CRLF ends, as the file is expected to hold them again after a
        // rewrite.
        if (!c.before.empty()) dir.write("base.opt", crlf(c.before));
        switch (c.op) {
        case Op::Read:
            EXPECT_EQ(ReadOption(dir.ws(), c.key), c.readResult);
            // continue skips the file checks below, so Read cases leave after empty.
            continue;
        case Op::Write:
            // ASSERT rather than EXPECT: if the call fails, comparing the file afterwards would
            // tell nothing more.
            ASSERT_TRUE(WriteOption(dir.ws(), c.key, c.value));
            break;
        case Op::Delete:
            ASSERT_TRUE(DeleteOption(dir.ws(), c.key));
            break;
        }
        EXPECT_EQ(dir.read("base.opt"), crlf(c.after));
        // No temp.opt may be left beside base.opt after a Write or Delete that succeeded.
        EXPECT_FALSE(dir.exists("temp.opt"));
    }
}

// With no base.opt, a read gives "" and a delete still succeeds. A write in a fresh folder gives
// one CRLF line with no trailing blank, as an appended line has.
TEST(Options, MissingFile) {
    TempDir dir;
    EXPECT_EQ(ReadOption(dir.ws(), "imppath"), "");
    ASSERT_TRUE(DeleteOption(dir.ws(), "imppath"));
    EXPECT_EQ(dir.read("base.opt"), "");

    TempDir other;
    ASSERT_TRUE(WriteOption(other.ws(), "imppath", "c:\\"));
    EXPECT_EQ(other.read("base.opt"), "imppath = c:\\\r\n");
}

TEST(Options, FailedRewriteKeepsTheFileAndReportsIt) {
    const std::string before = crlf({"imppath = c:\\", "defbase = master.db", "master.db = 00000"});
    TempDir dir;
    bool ok = false;
    // As used here, the first callback restores base.opt before each run, the second makes the
    // change, and the third checks the run, told whether a call was made to fail.
    test::forEachFailingCall([&] { dir.write("base.opt", before); },
                             [&] { ok = WriteOption(dir.ws(), "defbase", "a.db"); },
                             [&](bool failed) {
                                 EXPECT_FALSE(dir.exists("temp.opt"));
                                 // WriteOption must report failure exactly when a call failed, and
                                 // success otherwise.
                                 EXPECT_EQ(ok, !failed);
                                 if (failed) {
                                     // On a failed run base.opt must hold its old bytes exactly; a
                                     // partial rewrite must not show.
                                     EXPECT_EQ(dir.read("base.opt"), before);
                                 }
                             });
}

// A change that leaves the file's bytes as they are writes nothing: it succeeds even where no
// file could be written. One that changes a byte, or one that would tidy the file's line ends,
// still rewrites it.
TEST(Options, ARewriteThatChangesNoByteIsLeftOut) {
    struct Case {
        const char* name;
        std::string file;
        std::string key, value;
        bool rewrites;
    };
    // As a rewrite stores a replaced line: a blank before the comment, which may be empty.
    const std::string tidy = crlf({"imppath = c:\\logs\\ ", "defbase = master.db ", "master.db = 00000"});
    // LF ends count as a change, because a rewrite would store CRLF. A missing file must always be
    // written.
    const std::vector<Case> cases = {
        {.name = "the same value", .file = tidy, .key = "defbase", .value = "master.db", .rewrites = false},
        {.name = "the same folder", .file = tidy, .key = "imppath", .value = "c:\\logs\\", .rewrites = false},
        {.name = "another value", .file = tidy, .key = "defbase", .value = "other.db", .rewrites = true},
        {.name = "the same value, LF line ends",
         .file = "defbase = master.db \n",
         .key = "defbase",
         .value = "master.db",
         .rewrites = true},
        {.name = "a missing file", .file = "", .key = "defbase", .value = "master.db", .rewrites = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (!c.file.empty()) dir.write("base.opt", c.file);
        // failing counts the calls made through it. A case expects calls only when it rewrites,
        // and then expects WriteOption to fail.
        test::FailingFileSystem failing(1, true);
        bool ok;
        {
            test::FileSystemGuard guard(&failing);
            ok = WriteOption(dir.ws(), c.key, c.value);
        }
        EXPECT_EQ(ok, !c.rewrites);
        EXPECT_EQ(failing.calls() > 0, c.rewrites);
        if (!c.file.empty()) {
            // The file keeps its exact bytes whether or not a rewrite was tried.
            EXPECT_EQ(dir.read("base.opt"), c.file);
        }
    }
}

// Notepad saves base.opt as UTF-8 with a byte-order mark; other editors save UTF-8 without one.
// The first line then began with the mark and "defbase" was not found. Options are read in the
// file's encoding, and a rewrite keeps it.
TEST(Options, AFileInUtf8IsReadAndRewrittenInUtf8) {
    struct Case {
        const char* name;
        std::string mark;
        std::string file; // UTF-8 after the mark
        std::string key, value;
        std::string read;    // the value of `key` before the write
        std::string written; // the file's UTF-8 after the mark, once `value` is written
    };
    // In the second case there is no mark, and only the UTF-8 Cyrillic in the lines makes the file
    // UTF-8. Its key is found only if the file is decoded before matching.
    const std::vector<Case> cases = {
        {"a byte-order mark before the first key", "\xEF\xBB\xBF",
         "defbase = master.db\r\nclearlines = 0\r\n", "defbase", "мечи.db", "master.db",
         "defbase = мечи.db \r\nclearlines = 0\r\n"},
        {"a Cyrillic key without a mark", "", "defbase = мечи.db\r\nмечи.db = 10101\r\n", "мечи.db", "00000",
         "10101", "defbase = мечи.db\r\nмечи.db = 00000 \r\n"},
        {"a new key appended", "\xEF\xBB\xBF", "мечи.db = 10101\r\n", "щиты.db", "11111", "",
         "мечи.db = 10101\r\nщиты.db = 11111\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("base.opt", c.mark + c.file);
        // Keys and values go in and come out in Windows-1251 while the file stays UTF-8, so
        // ReadOption and WriteOption must convert both ways.
        const std::string key = test::fromUtf8("CP1251", c.key);
        EXPECT_EQ(ReadOption(dir.ws(), key), test::fromUtf8("CP1251", c.read));
        ASSERT_TRUE(WriteOption(dir.ws(), key, test::fromUtf8("CP1251", c.value)));
        // The mark is kept only where the file had one. Replaced and appended lines follow the
        // same blank rules as in ASCII.
        EXPECT_EQ(dir.read("base.opt"), c.mark + c.written);
        // Reading back after the write checks that the value was stored in a form the next read
        // decodes again.
        EXPECT_EQ(ReadOption(dir.ws(), key), test::fromUtf8("CP1251", c.value));
    }
}

TEST(FlagString, ReadsOnlyExactOnesAndWritesFiveCharacters) {
    // fromStored pads to five characters with '0'. Only an exact '1' stays '1': "x1y11" gives
    // 0,1,0,1,1, that is "01011", and "" gives "00000".
    EXPECT_EQ(FlagString::fromStored("10100").text(), "10100");
    EXPECT_EQ(FlagString::fromStored("1").text(), "10000");
    EXPECT_EQ(FlagString::fromStored("").text(), "00000");
    EXPECT_EQ(FlagString::fromStored("x1y11").text(), "01011");
}
