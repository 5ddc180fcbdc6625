// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FailingFileSystem.h"
#include "support/TempDir.h"

#include "core/bases/Bases.h"
#include "core/kept/KeptStates.h"
#include "core/text/Cp1251.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace zd;
using namespace zd::test;

namespace {

using Kind = Outcome::Kind;

// Tests for creating, reading, editing and renaming bases in a temporary folder that holds a
// base.opt options file and two base files. The fixture writes the folder, snapshot captures every
// file's bytes so a test can prove nothing changed, and reset rebuilds the folder between repeated
// attempts. The failure tests pass a rising k to FailingFileSystem and run each action under a
// FileSystemGuard until a run no longer hits a failure. Every run that fails must report
// WriteFailed and leave the folder byte-identical, except when only moving kept states failed.
FlagString flags(const char* text) {
    return FlagString::fromStored(text);
}

// The refusal text expected when no usable name is given, in the same byte form as Outcome::text.
std::string noName() {
    return W("Введите имя файла!").str();
}
std::string fileExists() {
    return W("Такой файл уже существует!").str();
}

// A base as it comes from a player's old folder: LF line ends and a comment line past 255 bytes,
// both of which a copy through the line reader would change.
std::string oldBase() {
    // The first record ends in LF and the second in CRLF. A byte-exact read of the file therefore
    // shows whether it was moved or left alone rather than rewritten line by line.
    return W("Предмет 'ring silver кольцо серебрЯное'\nИзменЯет хитролл на 2.\n(").str() +
           std::string(300, 'x') + ")\n<<--VORN-->>\n" +
           W("Предмет 'club oak дубина дубоваЯ'\r\nПрочность: 60.\r\n<<--VORN-->>\r\n").str();
}

class Bases : public ::testing::Test {
protected:
    TempDir dir;
    // Each base has a line "name = flags" with five digits, and text after '#' is a comment. Tests
    // compare the whole rewritten file against these lines, so order, spacing and comments all
    // matter.
    const std::vector<std::string> options = {"imppath = c:\\", "defbase = master.db", "master.db = 00000",
                                              "a.db = 01000 # old sword base", "clearlines = 0"};
    void SetUp() override {
        dir.write("base.opt", crlf(options));
        dir.write("master.db", oldBase());
        dir.write("a.db", crlf({W("Предмет 'меч'").str(), "<<--VORN-->>"}));
    }
    std::string opt() const { return dir.read("base.opt"); }
    // The folder's files and their bytes.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        // Directories are skipped, so the folder.db directory made by one test stays out of the
        // comparison. Keying by name means an added, removed or altered file all make two
        // snapshots differ.
        for (const auto& name : dir.names())
            if (!std::filesystem::is_directory(dir.file(name))) files[name] = dir.read(name);
        return files;
    }
    // Back to the folder of SetUp, after an action that changed it.
    void reset() {
        // remove_all also clears directories, so SetUp starts from exactly three files however the
        // previous attempt left the folder.
        for (const auto& name : dir.names())
            std::filesystem::remove_all(dir.file(name));
        SetUp();
    }
};

TEST_F(Bases, CreateRefusesMissingAndTakenNames) {
    // This name is taken, but not by a file, so creation has to fail while writing rather than be
    // refused up front.
    std::filesystem::create_directory(dir.file("folder.db"));
    struct Case {
        const char* what;
        std::string name;
        Kind outcome;
        std::string message;
    };
    // ".db" counts as no name, and a name differing only in letter case counts as taken.
    const std::vector<Case> cases = {
        {"the opener's text unchanged", ".db", Kind::Refused, noName()},
        {"an empty name", "", Kind::Refused, noName()},
        {"blanks only", "  \t ", Kind::Refused, noName()},
        {"an existing base", "a.db", Kind::Refused, fileExists()},
        {"an existing file named in other letter case", "A.DB", Kind::Refused, fileExists()},
    };
    const auto before = snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = CreateBase(dir.ws(), c.name, flags("11111"), true);
        EXPECT_EQ(c.outcome, r.kind);
        EXPECT_EQ(c.message, r.text);
        // A refusal must touch no file, including base.opt.
        EXPECT_EQ(before, snapshot());
    }
    // A folder of that name cannot become a base; the options stay as they were.
    Outcome r = CreateBase(dir.ws(), "folder.db", flags("11111"), true);
    EXPECT_EQ(Kind::WriteFailed, r.kind);
    EXPECT_EQ(crlf(options), opt());
}

TEST_F(Bases, CreateWritesAnEmptyBaseAndItsFlags) {
    struct Case {
        const char* what;
        std::string name;   // as typed, Windows-1251
        std::string osName; // the file's name on the disk
        const char* flags;
        bool makeDefault;
        std::vector<std::string> options;
    };
    // Making a base the default rewrites the defbase line with a trailing blank. Every case
    // appends the new flags line after the existing lines. A name without ".db" is used as typed.
    const std::vector<Case> cases = {
        {"runic and skins", "new.db", "new.db", "10100", false, cat({options, {"new.db = 10100"}})},
        {"made the default",
         "new.db",
         "new.db",
         "00000",
         true,
         {"imppath = c:\\", "defbase = new.db ", "master.db = 00000", "a.db = 01000 # old sword base",
          "clearlines = 0", "new.db = 00000"}},
        {"a name not ending in .db", W("мои вещи").str(), "мои вещи", "00011", false,
         cat({options, {W("мои вещи = 00011").str()}})},
        {"text before .db", "x.db", "x.db", "11111", false, cat({options, {"x.db = 11111"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the fixture's options and no target file, so the cases do not
        // depend on each other.
        dir.write("base.opt", crlf(options));
        std::filesystem::remove(dir.file(c.osName));
        Outcome r = CreateBase(dir.ws(), c.name, flags(c.flags), c.makeDefault);
        EXPECT_EQ(Kind::Done, r.kind);
        EXPECT_EQ("", r.text);
        EXPECT_EQ(crlf(c.options), opt());
        ASSERT_TRUE(dir.exists(c.osName));
        // A new base is an empty file.
        EXPECT_EQ("", dir.read(c.osName));
        EXPECT_EQ(oldBase(), dir.read("master.db"));
    }
}

TEST_F(Bases, FailedCreateChangesNothing) {
    const auto before = snapshot();
    // k is the index of the file-system call that FailingFileSystem makes fail.
    int k = 1;
    for (;; ++k) {
        SCOPED_TRACE("failing call " + std::to_string(k));
        reset();
        FailingFileSystem failing(k);
        Outcome r;
        {
            // The guard's scope is limited to the call, so snapshot below reads the real folder.
            FileSystemGuard guard(&failing);
            r = CreateBase(dir.ws(), "new.db", flags("10100"), true);
        }
        // No failure happened means k went past the last call, so the action ran through.
        if (!failing.failed()) {
            EXPECT_EQ(Kind::Done, r.kind);
            break;
        }
        EXPECT_EQ(Kind::WriteFailed, r.kind);
        EXPECT_NE("", r.text);
        EXPECT_EQ(before, snapshot());
    }
    // The new file (open, flush, close), then one rewrite of the options file.
    EXPECT_GE(k, 9);
}

TEST_F(Bases, FormShowsTheStoredFlagsAndTheDefault) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string base;
        std::string flags;
        bool isDefault;
    };
    // Digits are read by position and only '1' ticks a box. For example, "1x1 1" gives 1,0,1,0,1,
    // which is "10101", and a short value like "1" is padded with zeros to "10000". The defbase
    // match ignores a '#' comment but not letter case.
    const std::vector<Case> cases = {
        {"no line for the base: all off",
         {"defbase = master.db", "master.db = 11111"},
         "a.db",
         "00000",
         false},
        {"value 1: only runic", {"a.db = 1"}, "a.db", "10000", false},
        {"only the character 1 ticks a box", {"a.db = 1x1 1"}, "a.db", "10101", false},
        {"the first line of the base counts", {"a.db = 01000", "a.db = 11111"}, "a.db", "01000", false},
        {"the default base", {"defbase = a.db # chosen in spring", "a.db = 00110"}, "a.db", "00110", true},
        {"the default compared exactly", {"defbase = A.db", "a.db = 00001"}, "a.db", "00001", false},
        {"another base than the default", {"defbase = master.db", "a.db = 00001"}, "a.db", "00001", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("base.opt", crlf(c.options));
        BaseForm form = ReadBaseForm(dir.ws(), c.base);
        EXPECT_EQ(c.flags, form.flags.text());
        EXPECT_EQ(c.isDefault, form.isDefault);
    }
}

TEST_F(Bases, EditWithTheSameNameRewritesOnlyTheOptions) {
    const auto before = snapshot();
    // Keeping the name rewrites only that base's line, which gains a trailing blank.
    Outcome r = EditBase(dir.ws(), "master.db", "master.db", flags("01001"), false);
    EXPECT_EQ(Kind::Done, r.kind);
    EXPECT_EQ(crlf({"imppath = c:\\", "defbase = master.db", "master.db = 01001 ",
                    "a.db = 01000 # old sword base", "clearlines = 0"}),
              opt());
    // base.opt is left out on both sides, so only the base files are checked as unchanged.
    auto after = snapshot();
    after.erase("base.opt");
    auto expected = before;
    expected.erase("base.opt");
    EXPECT_EQ(expected, after);

    // The '#' comment on a.db's line survives the rewrite of its flags.
    r = EditBase(dir.ws(), "a.db", "a.db", flags("11000"), true);
    EXPECT_EQ(Kind::Done, r.kind);
    EXPECT_EQ(crlf({"imppath = c:\\", "defbase = a.db ", "master.db = 01001 ",
                    "a.db = 11000 # old sword base", "clearlines = 0"}),
              opt());
}

TEST_F(Bases, RenameMovesTheFileWholeAndItsOptions) {
    struct Case {
        const char* what;
        bool makeDefault;
        std::string defbase;
    };
    for (const Case& c : {Case{"made the default", true, "defbase = b.db "},
                          Case{"left as it was", false, "defbase = master.db"}}) {
        SCOPED_TRACE(c.what);
        reset();
        Outcome r = EditBase(dir.ws(), "master.db", "b.db", flags("10010"), c.makeDefault);
        EXPECT_EQ(Kind::Done, r.kind);
        // The old name's line is removed and the new one appended last. Without makeDefault,
        // defbase keeps naming master.db even though that file is gone.
        EXPECT_EQ(crlf({"imppath = c:\\", c.defbase, "a.db = 01000 # old sword base", "clearlines = 0",
                        "b.db = 10010"}),
                  opt());
        EXPECT_EQ((std::vector<std::string>{"a.db", "b.db", "base.opt"}), dir.namesButKept());
        // The renamed file keeps its mixed line ends byte for byte.
        EXPECT_EQ(oldBase(), dir.read("b.db"));
    }
}

TEST_F(Bases, RenameRefusesMissingAndTakenNames) {
    struct Case {
        const char* what;
        std::string name;
        Kind outcome;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"an empty name", "", Kind::Refused, noName()},
        {"blanks only", "   ", Kind::Refused, noName()},
        {"another base", "a.db", Kind::Refused, fileExists()},
        {"the options file", "base.opt", Kind::Refused, fileExists()},
    };
    const auto before = snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = EditBase(dir.ws(), "master.db", c.name, flags("11111"), true);
        EXPECT_EQ(c.outcome, r.kind);
        EXPECT_EQ(c.message, r.text);
        EXPECT_EQ(before, snapshot());
    }
}

TEST_F(Bases, FailedEditChangesNothing) {
    struct Case {
        const char* what;
        std::string newName;
        int changingCalls; // the rewrite of the options file makes five, the rename one
    };
    // The rename needs one call more than keeping the name, as noted for changingCalls.
    for (const Case& c : {Case{"a rename", "b.db", 6}, Case{"the same name", "master.db", 5}}) {
        SCOPED_TRACE(c.what);
        reset();
        // Taken once, since every reset rebuilds the same folder.
        const auto before = snapshot();
        int k = 1;
        for (;; ++k) {
            SCOPED_TRACE("failing call " + std::to_string(k));
            reset();
            FailingFileSystem failing(k);
            Outcome r;
            {
                FileSystemGuard guard(&failing);
                r = EditBase(dir.ws(), "master.db", c.newName, flags("10010"), true);
            }
            if (!failing.failed()) {
                EXPECT_EQ(Kind::Done, r.kind);
                break;
            }
            // A failed call that still yields Done can only be the kept-state move after the base
            // itself was renamed.
            if (r.kind == Kind::Done) {
                // Only moving the kept states along with the renamed base failed: the next look
                // at them finds them under the old name and moves them.
                EXPECT_TRUE(dir.exists(c.newName));
                const auto kept = ListKeptStates(dir.ws(), c.newName);
                ASSERT_EQ(kept.size(), 1u);
                EXPECT_EQ(kept[0].kind, KeptState::Kind::Rename);
                continue;
            }
            EXPECT_EQ(Kind::WriteFailed, r.kind);
            EXPECT_NE("", r.text);
            EXPECT_EQ(before, snapshot());
        }
        // Every changing call was made to fail once. For a rename that means calls 1 through 6, so
        // the clean run comes at k of 7 or more.
        EXPECT_GT(k, c.changingCalls);
    }
}

} // namespace
