// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FailingFileSystem.h"
#include "support/TempDir.h"

#include "core/storage/FileSystem.h"
#include "core/storage/TextFile.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <cerrno>
#include <random>

#include <gtest/gtest.h>

using namespace zd;
using zd::test::TempDir;

namespace {

// Collects lines until next() returns false; a missing file or a directory yields an empty vector,
// as the test below checks.
std::vector<std::string> readAll(const std::string& path) {
    LineReader in(path);
    std::vector<std::string> lines;
    std::string line;
    while (in.next(line))
        lines.push_back(line);
    return lines;
}

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

} // namespace

TEST(LineReader, ReadsLinesByTheTextFileRules) {
    // 45 bytes past the 255-byte cap: the case expects the first 255 bytes and that the rest of
    // that line is dropped rather than carried into the next line.
    const std::string long300(300, 'x');
    // In the LF CR case "A\n\rB\n\r", the CR after each LF is dropped, so the lines are "A", "B",
    // and the last lone CR leaves an empty final line without a line end.
    const std::vector<ReadCase> cases = {
        {"CR LF line ends", "A1\r\nA2\r\n", {"A1", "A2"}},
        {"LF alone reads the same", "A1\nA2\n", {"A1", "A2"}},
        {"last line without a line end", "A1\nA2", {"A1", "A2"}},
        {"empty lines are lines", "A\n\n\nB\n", {"A", "", "", "B"}},
        {"the game's LF CR: the lone CR is dropped", "A\n\rB\n\r", {"A", "B", ""}},
        {"a CR inside a line is dropped", "ab\rcd\r\n", {"abcd"}},
        {"a line of 300 bytes is read as its first 255",
         long300 + "\r\nnext\r\n",
         {std::string(255, 'x'), "next"}},
        {"a line of exactly 255 bytes stays whole", std::string(255, 'y') + "\n", {std::string(255, 'y')}},
        {"0x1A at a line start ends the file",
         "A\r\n\x1A"
         "B\r\nC\r\n",
         {"A"}},
        {"0x1A inside a line is an ordinary byte",
         "A\x1A"
         "B\r\nC\r\n",
         {"A\x1A"
          "B",
          "C"}},
        {"an empty file has no lines", "", {}},
        {"a file of one line end has one empty line", "\r\n", {""}},
        {"NUL bytes are kept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    // One directory for all cases; each write replaces "f" with the case's bytes.
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("f", c.bytes);
        EXPECT_EQ(readAll(dir.file("f")), c.lines);
    }
}

TEST(LineReader, LinesAcrossTheReadBufferAreWhole) {
    // Lines of every length around the reader's 1 MiB buffer edge, with CR LF split over the edge.
    TempDir dir;
    std::string bytes;
    std::vector<std::string> expected;
    // Builds just over 3 MiB of lines whose lengths run 0 to 399, so line ends fall at every
    // offset around each buffer edge, including between CR and LF.
    for (int i = 0; bytes.size() < (3u << 20); ++i) {
        std::string line(static_cast<std::size_t>(i % 400), static_cast<char>('a' + i % 26));
        bytes += line + "\r\n";
        // Lines longer than 255 bytes are expected cut to their first 255; shorter ones stay
        // whole.
        expected.push_back(line.substr(0, 255));
    }
    dir.write("big", bytes);
    EXPECT_EQ(readAll(dir.file("big")), expected);
}

TEST(LineReader, MissingFileOrDirectoryReadsAsEmpty) {
    TempDir dir;
    EXPECT_TRUE(readAll(dir.file("none")).empty());
    // A directory path reads as empty, the same as a missing file.
    EXPECT_TRUE(readAll(dir.path()).empty());
}

TEST(LineReader, ReadsAFileInTheEncodingItIsStoredIn) {
    // An editor converts a base or base.opt to UTF-8 (Notepad with a byte-order mark); the lines
    // read are Windows-1251 whatever the file holds, and a Windows-1251 file reads as it stands.
    const std::string sword = test::fromUtf8("CP1251", "Предмет 'меч'");
    const std::string shield = test::fromUtf8("CP1251", "Предмет 'щит'");
    // 300 two-byte UTF-8 letters, 600 bytes: the cap counts bytes after conversion, where each
    // letter is one byte, so 255 letters are kept.
    std::string letters;
    for (int i = 0; i < 300; ++i)
        letters += "ж";
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        // What storedEncoding() must report for the file; pure ASCII reports the default encoding.
        FileEncoding stored;
    };
    const std::vector<Case> cases = {
        {.name = "Windows-1251",
         .bytes = sword + "\r\n<<--VORN-->>\r\n",
         .lines = {sword, "<<--VORN-->>"},
         .stored = {}},
        {.name = "UTF-8",
         .bytes = "Предмет 'меч'\r\n<<--VORN-->>\r\n",
         .lines = {sword, "<<--VORN-->>"},
         .stored = {.utf8 = true, .bom = false}},
        {.name = "UTF-8 with a byte-order mark",
         .bytes = "\xEF\xBB\xBFПредмет 'меч'\r\n",
         .lines = {sword},
         .stored = {.utf8 = true, .bom = true}},
        {.name = "a byte-order mark alone is an empty file",
         .bytes = "\xEF\xBB\xBF",
         .lines = {},
         .stored = {.utf8 = true, .bom = true}},
        {.name = "300 UTF-8 letters keep 255",
         .bytes = letters + "\r\nx\r\n",
         .lines = {std::string(255, W("ж").view()[0]), "x"},
         .stored = {.utf8 = true, .bom = false}},
        {.name = "ASCII reads the same either way",
         .bytes = "defbase = master.db\r\n",
         .lines = {"defbase = master.db"},
         .stored = {}},
        {.name = "a missing file", .bytes = "", .lines = {}, .stored = {}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("f", c.bytes);
        LineReader in(dir.file("f"));
        // Queried before the first next(), so the encoding is judged from the file's start, not
        // from lines already read.
        EXPECT_EQ(in.storedEncoding(), c.stored);
        std::vector<std::string> lines;
        std::string line;
        while (in.next(line))
            lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(LineReader, AWindows1251LineInAUtf8FileIsReadAsWindows1251) {
    // An older program appended Windows-1251 records to a base that an editor had turned into
    // UTF-8: the file's start says UTF-8, the appended line is no UTF-8.
    const std::string sword = test::fromUtf8("CP1251", "Предмет 'меч'");
    const std::string shield = test::fromUtf8("CP1251", "Предмет 'щит'");
    std::string bytes;
    std::vector<std::string> expected;
    // The loop stops only once the UTF-8 lines fill more than kFileEncodingSample bytes, so the
    // sample the encoding is judged by is all UTF-8 and the Windows-1251 line lies wholly past it.
    while (bytes.size() <= kFileEncodingSample) {
        bytes += "Предмет 'меч'\r\n";
        expected.push_back(sword);
    }
    bytes += shield + "\r\n";
    // The line that is not valid UTF-8 is expected back unchanged, as Windows-1251.
    expected.push_back(shield);
    TempDir dir;
    dir.write("f", bytes);
    EXPECT_EQ(readAll(dir.file("f")), expected);
}

TEST(LineWriter, WritesInTheEncodingOfTheFileItReplaces) {
    struct Case {
        const char* name;
        FileEncoding encoding;
        LineWriter::Mode mode;
        std::string bytes;
    };
    const std::string line = W("Предмет 'меч'").str();
    // Create replaces the old contents; Append keeps "old\r\n" and adds no mark even though the
    // encoding asks for one.
    const std::vector<Case> cases = {
        {.name = "Windows-1251 as given",
         .encoding = {},
         .mode = LineWriter::Mode::Create,
         .bytes = line + "\r\nx\r\n"},
        {.name = "UTF-8",
         .encoding = {.utf8 = true, .bom = false},
         .mode = LineWriter::Mode::Create,
         .bytes = "Предмет 'меч'\r\nx\r\n"},
        {.name = "UTF-8 with its mark first",
         .encoding = {.utf8 = true, .bom = true},
         .mode = LineWriter::Mode::Create,
         .bytes = "\xEF\xBB\xBFПредмет 'меч'\r\nx\r\n"},
        {.name = "an append adds no second mark",
         .encoding = {.utf8 = true, .bom = true},
         .mode = LineWriter::Mode::Append,
         .bytes = "old\r\nПредмет 'меч'\r\nx\r\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is reset each case, so Create shows the old line gone and Append shows it kept.
        dir.write("w", "old\r\n");
        LineWriter out(dir.file("w"), c.mode, c.encoding);
        out.line(line);
        out.line("x");
        // The bytes are only checked after finish() reports success.
        ASSERT_TRUE(out.finish());
        EXPECT_EQ(dir.read("w"), c.bytes);
    }
}

TEST(LineWriter, WritesEveryLineWithCrLf) {
    TempDir dir;
    LineWriter out(dir.file("w"), LineWriter::Mode::Create);
    out.line("one");
    out.line("");
    // Unlike the reader's 255-byte cap, the writer keeps lines of any length.
    out.line(std::string(300, 'z')); // a hand-typed line is written whole
    ASSERT_TRUE(out.finish());
    EXPECT_EQ(dir.read("w"), "one\r\n\r\n" + std::string(300, 'z') + "\r\n");
}

// Runs as they stand, short and long (a long one goes to the file from where it stands), keep
// their place among the lines, whatever the buffer held before them.
TEST(LineWriter, WritesRunsAsTheyStandInTheirPlace) {
    TempDir dir;
    // A fixed seed makes the mix of lines and runs the same on every run.
    std::mt19937 rng(3);
    std::string expected;
    LineWriter out(dir.file("w"), LineWriter::Mode::Create);
    for (int k = 0; k < 200; ++k) {
        // About half the steps write a numbered line through line(), the rest a raw run through
        // bytes().
        if (rng() % 2 == 0) {
            const std::string line = "line " + std::to_string(k);
            out.line(line);
            expected += line + "\r\n";
        } else {
            // Up to 1 MiB: shorter and longer than the writer's buffer.
            std::string run(rng() % 3 == 0 ? rng() % (std::size_t(1) << 20) : rng() % 5000, '\0');
            for (auto& c : run)
                c = static_cast<char>('a' + rng() % 26);
            // A run gets no line end added, so only the run itself is appended to the expected
            // bytes.
            out.bytes(run);
            expected += run;
        }
    }
    ASSERT_TRUE(out.finish());
    // Compared with EXPECT_TRUE, so a mismatch does not print strings of up to megabytes.
    EXPECT_TRUE(dir.read("w") == expected);
}

TEST(LineWriter, AppendToMissingFileFails) {
    TempDir dir;
    LineWriter out(dir.file("none"), LineWriter::Mode::Append);
    out.line("x");
    // Appending needs an existing file: finish() fails and no file is created.
    EXPECT_FALSE(out.finish());
    EXPECT_FALSE(dir.exists("none"));
}

TEST(ReplaceFile, PutsTheScratchInPlaceAndRemovesIt) {
    TempDir dir;
    dir.write("target", "old\r\n");
    dir.write("scratch", "new\r\n");
    ASSERT_TRUE(ReplaceFile(dir.file("target"), dir.file("scratch")));
    EXPECT_EQ(dir.read("target"), "new\r\n");
    EXPECT_FALSE(dir.exists("scratch"));

    // The second half shows a target that did not exist yet is created from the scratch.
    dir.write("scratch", "fresh\r\n");
    ASSERT_TRUE(ReplaceFile(dir.file("created"), dir.file("scratch")));
    EXPECT_EQ(dir.read("created"), "fresh\r\n");
}

TEST(ReplaceFile, AFailureAtAnyCallKeepsTheTargetAndLeavesNoScratch) {
    // Writing a scratch file and putting it in place, with each changing call failing in turn.
    const std::string old = "old 1\r\nold 2\r\n";
    TempDir dir;
    bool ok = false;
    // Runs setup, action and check once per changing call, failing a different one each run, and
    // returns how many runs it made.
    const int runs =
        test::forEachFailingCall([&] { dir.write("target", old); },
                                 [&] {
                                     LineWriter out(dir.file("scratch"), LineWriter::Mode::Create);
                                     out.line("new 1");
                                     out.line("new 2");
                                     // ok is true only when finishing the writer and putting the
                                     // scratch in place both succeeded.
                                     ok = FinishAndReplace(out, dir.file("scratch"), dir.file("target"));
                                 },
                                 [&](bool failed) {
                                     // In every run, failed or not, no scratch is left beside the
                                     // target.
                                     EXPECT_EQ(dir.names(), std::vector<std::string>{"target"});
                                     EXPECT_EQ(ok, !failed);
                                     // A failed run must leave the old bytes whole; a run without
                                     // failure must leave exactly the two new lines.
                                     EXPECT_EQ(dir.read("target"), failed ? old : "new 1\r\nnew 2\r\n");
                                 });
    EXPECT_GT(runs, 3); // open, write, sync, close and rename were each made to fail
}

TEST(LineReader, SkippingToCandidatesPassesNoLineThatBeginsWithThePrefix) {
    // Lines of every shape around the prefix: at the start, behind lone CRs, inside a line, in
    // lines longer than the read buffer, across the buffer's edge, behind colour sequences; and a
    // line that ends the file. Past colour, a line whose text, colour stripped, begins with the
    // prefix is a candidate too.
    const std::string prefix = "\xCF\xF0\xE5\xE4";
    std::mt19937 rng(7);
    // Returns a value from 0 to n-1.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string bytes;
        while (bytes.size() < (3u << 20)) {
            std::string line;
            // Values 6 and 7 have no case of their own and fall to the default ordinary line.
            switch (pick(14)) {
            case 0:
                line = prefix + " item " + std::to_string(bytes.size());
                break;
            case 1:
                line = "\r\r" + prefix + " behind CRs";
                break;
            case 2:
                line = "text " + prefix + " inside";
                break;
            case 3:
                // Shares only the prefix's first byte, so a match on that byte alone must not
                // count.
                line = "\xCF not quite";
                break;
            case 4:
                // One in 400 of these lines is 1.5 million bytes, longer than the read buffer,
                // with the prefix at its end, where it does not begin the line.
                line = std::string(pick(400) == 0 ? 1500000 : 300, 'x') + prefix;
                break;
            case 5:
                line = "";
                break;
            case 8:
                line = "\x1b[1;31m" + prefix + " coloured";
                break;
            case 9:
                line = pick(2) ? "\x1b[0;37m" : "\x1b[0m\x1b[0;37m";
                break;
            case 10:
                line = "\x1b[1;31mcoloured game output " + prefix;
                break;
            case 11:
                // Half of these lack the closing "m", so stripping swallows onward to the next "m"
                // wherever it falls.
                line = "\x1b[1m\r\x1b[0;3" + std::string(pick(2) ? "1m" : "1") + prefix + " behind a CR";
                break;
            case 12:
                // Stripping drops the first ESC through the "m", so this line begins with the
                // prefix only when colour is stripped.
                line = std::string(300, '\x1b') + "m" + prefix;
                break;
            // The game's LF CR line ends leave a CR in front of each coloured line.
            case 13:
                line = pick(2) ? "\r\x1b[0;32m<120/120H 80/80M>" : "\r\x1b[1;31m" + prefix + " after a CR";
                break;
            default:
                line = "ordinary game output";
                break;
            }
            // Line ends alternate at random between CR LF and LF.
            bytes += line + (pick(2) ? "\r\n" : "\n");
        }
        // In odd rounds a 0x1A at a line start ends the file, so the two prefixed lines behind it
        // must be seen by neither reader.
        if (round % 2) bytes += "\x1A" + prefix + " after the end\r\n" + prefix + " never read\r\n";
        TempDir dir;
        dir.write("log", bytes);
        // Rounds 0 and 1 match raw lines, rounds 2 and 3 match lines with colour stripped; each
        // pair runs once without and once with the 0x1A end.
        const bool pastColour = round >= 2;
        // The same test of a line decides both passes, so any difference comes from the skipping
        // alone.
        auto begins = [&](const std::string& line) {
            return (pastColour ? zd::stripAnsi(line) : line).compare(0, prefix.size(), prefix) == 0;
        };

        std::vector<std::string> expected, got;
        {
            LineReader in(dir.file("log"));
            std::string line;
            while (in.next(line))
                if (begins(line)) expected.push_back(line);
        }
        {
            LineReader in(dir.file("log"));
            std::string line;
            for (;;) {
                // skipToCandidate may stop early on a line that is no candidate, since begins()
                // filters what next() returns, but it must never pass one that is.
                in.skipToCandidate(prefix, pastColour);
                if (!in.next(line)) break;
                if (begins(line)) got.push_back(line);
            }
        }
        // Guards against a random mix too poor in candidates to test anything.
        ASSERT_GT(expected.size(), 100u);
        EXPECT_EQ(got, expected);
    }
}

TEST(SystemCause, TheCommonFailuresAreSaidInRussian) {
    // Causes end Russian sentences ("Не удалось создать файл x.db: ..."): no English in them.
    const std::vector<std::pair<int, std::string>> cases = {
        {ENOSPC, "на диске нет места"},
        {EACCES, "нет прав доступа"},
        {EROFS, "файловая система только для чтения"},
        {ENAMETOOLONG, "слишком длинное имя файла"},
        {EIO, "ошибка ввода-вывода"},
        {EBUSY, "файл занят"},
    };
    for (const auto& [error, text] : cases) {
        std::string expected;
        // The table is in UTF-8 source text while systemCauseText returns Windows-1251 bytes, so
        // each expected text is converted first.
        ASSERT_TRUE(zd::utf8ToCp1251(text, expected));
        EXPECT_EQ(zd::systemCauseText(error), expected) << error;
    }
    // Others fall back to the system's text, never empty.
    EXPECT_FALSE(zd::systemCauseText(EXDEV).empty());
}
