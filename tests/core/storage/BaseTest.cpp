// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/texts/Texts.h"
#include "support/FailingFileSystem.h"
#include "support/RecordLines.h"
#include "support/TempDir.h"

#include "core/storage/Base.h"
#include "core/text/Cp1251.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using namespace zd;
using zd::test::crlf;
using zd::test::TempDir;

namespace {

std::vector<std::vector<std::string>> records(const std::string& path,
                                              std::vector<bool>* terminated = nullptr) {
    RecordReader reader(path);
    Record r;
    std::vector<std::vector<std::string>> out;
    while (reader.next(r)) {
        out.push_back(zd::test::toVector(r));
        if (terminated) terminated->push_back(r.terminated);
    }
    return out;
}

} // namespace

TEST(RecordReader, SplitsAtExactMarkerLines) {
    TempDir dir;
    dir.write("b.db", crlf({"A1", "A2", "<<--VORN-->>", "B1", "<<--VORN-->> ", "B3", "<<--VORN-->>"}));
    using V = std::vector<std::vector<std::string>>;
    EXPECT_EQ(records(dir.file("b.db")), (V{{"A1", "A2"}, {"B1", "<<--VORN-->> ", "B3"}}));
    EXPECT_EQ(CountRecords(dir.file("b.db")), W("Всего описаний в базе: ").str() + "2");
}

TEST(RecordReader, EmptyRecordsAndLinesAfterTheLastMarker) {
    TempDir dir;
    dir.write("b.db", crlf({"A", "<<--VORN-->>", "<<--VORN-->>", "B", "<<--VORN-->>", ""}));
    std::vector<bool> terminated;
    using V = std::vector<std::vector<std::string>>;
    EXPECT_EQ(records(dir.file("b.db"), &terminated), (V{{"A"}, {}, {"B"}, {""}}));
    EXPECT_EQ(terminated, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(CountMarkers(dir.file("b.db")), 3u);
}

// A record's offset is where its first line begins in the file, whether the records before it
// were read line by line, passed in bulk for want of a needle, or refused by their first line:
// the item table finds a search's records by it.
TEST(RecordReader, EachRecordKnowsWhereItBegins) {
    TempDir dir;
    // LF and CR LF line ends, an empty record, and a last record without its marker.
    const std::string text = "A1\r\nA2 needle\r\n<<--VORN-->>\r\nB1\nB2\n<<--VORN-->>\n<<--VORN-->>\r\n"
                             "C1 needle\r\n<<--VORN-->>\r\nD1\r\n";
    dir.write("b.db", text);
    const std::vector<std::uint64_t> all = {0, text.find("B1"), text.find("<<--VORN-->>\r\nC1"),
                                            text.find("C1"), text.find("D1")};
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        RecordReader reader(dir.file("b.db"));
        if (mode == 1) reader.skipRecordsWithout("needle");
        Record r;
        std::vector<std::uint64_t> offsets;
        auto wantC = [&](std::string_view first) { return mode != 2 || first.starts_with("C"); };
        while (reader.next(r, wantC))
            offsets.push_back(r.offset);
        if (mode == 0) {
            EXPECT_EQ(offsets, all);
        } else if (mode == 1) {
            // Some records are passed in bulk; those given are where they begin, the ones with the
            // needle among them.
            for (auto at : offsets)
                EXPECT_NE(std::find(all.begin(), all.end(), at), all.end()) << at;
            EXPECT_NE(std::find(offsets.begin(), offsets.end(), 0u), offsets.end());
            EXPECT_NE(std::find(offsets.begin(), offsets.end(), text.find("C1")), offsets.end());
            EXPECT_LT(offsets.size(), all.size());
        } else {
            EXPECT_EQ(offsets,
                      (std::vector<std::uint64_t>{text.find("<<--VORN-->>\r\nC1"), text.find("C1")}));
        }
    }
}

// Where a record begins near an offset: past the first marker line that begins in the range, a
// marker line being "<<--VORN-->>" right after an LF and ended by LF or CR LF; the record found
// there is one a reading from the start finds too.
TEST(RecordStartNear, PastTheFirstMarkerLineThatBeginsInTheRange) {
    const std::string marker = "<<--VORN-->>";
    // A marker line that begins 40000 bytes on: past the first block read.
    const std::string far = "a\r\n" + std::string(40000, 'x') + "\r\n" + marker + "\r\nB\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t from, to, start;
    };
    const std::vector<Case> cases = {
        {"CR LF", "a\r\n" + marker + "\r\nB\r\n", 0, 100, 17},
        {"LF", "a\n" + marker + "\nB\n", 0, 100, 15},
        {"a marker line that begins right at `from`", "a\n" + marker + "\nB\n", 2, 100, 15},
        {"one that begins at `to` is not in the range", "a\n" + marker + "\nB\n", 0, 2, 0},
        {"one that begins before `from` is not", "a\n" + marker + "\nB\n", 3, 100, 0},
        {"the first of two", "a\n" + marker + "\nB\n" + marker + "\nC\n", 0, 100, 15},
        {"the second, from past the first's start", "a\n" + marker + "\nB\n" + marker + "\nC\n", 3, 100, 30},
        {"the file's first line has no LF before it", marker + "\nB\n" + marker + "\nC\n", 0, 100, 28},
        {"a marker inside a line", "a x" + marker + "\nB\n", 0, 100, 0},
        {"a line that goes on after the marker", "a\n" + marker + "x\nB\n", 0, 100, 0},
        {"a marker after a lone CR", "a\r" + marker + "\r\nB\r\n", 0, 100, 0},
        {"a marker line ended by CR CR LF", "a\n" + marker + "\r\r\nB\n", 0, 100, 0},
        {"a marker line cut by the file's end", "a\n" + marker, 0, 100, 0},
        {"a marker line that ends the file", "a\n" + marker + "\r\n", 0, 100, 16},
        {"far on, within the range", far, 1, 50000, far.size() - 3},
        {"far on, past the range", far, 1, 30000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("b.db", c.bytes);
        const std::uint64_t start = RecordStartNear(dir.file("b.db"), c.from, c.to);
        EXPECT_EQ(start, c.start);
        if (start == 0) continue;
        // A reading from the start has a record that begins there.
        RecordReader reader(dir.file("b.db"));
        Record r;
        bool begins = false;
        while (!begins && reader.next(r))
            begins = r.offset == start;
        EXPECT_TRUE(begins || start == c.bytes.size());
    }
    TempDir dir;
    EXPECT_EQ(RecordStartNear(dir.file("missing.db"), 0, 100), 0u);
    // Within a megabyte of `from` by default.
    dir.write("far.db", "a\n" + std::string((1 << 20) + 10, 'x') + "\n" + marker + "\nB\n");
    EXPECT_EQ(RecordStartNear(dir.file("far.db"), 0), 0u);
    EXPECT_EQ(RecordStartNear(dir.file("far.db"), 100), (1u << 20) + 10 + 3 + 13);
}

TEST(CountRecords, EmptyAndMissingFilesHoldNoRecords) {
    TempDir dir;
    dir.write("empty.db", "");
    EXPECT_EQ(CountRecords(dir.file("empty.db")), W("Всего описаний в базе: 0").str());
    EXPECT_EQ(CountRecords(dir.file("missing.db")), W("Всего описаний в базе: 0").str());
}

TEST(RecordAppender, EndsAnUnfinishedLastLineOrRecordBeforeAppending) {
    struct Case {
        const char* name;
        std::string before, after;
    };
    const std::vector<Case> cases = {
        {"ends with CR LF", "A\r\n<<--VORN-->>\r\n", "A\r\n<<--VORN-->>\r\nN\r\n<<--VORN-->>\r\n"},
        {"marker without its line end", "A\r\n<<--VORN-->>", "A\r\n<<--VORN-->>\r\nN\r\n<<--VORN-->>\r\n"},
        {"ends with LF alone", "A\n<<--VORN-->>\n", "A\n<<--VORN-->>\nN\r\n<<--VORN-->>\r\n"},
        {"empty base", "", "N\r\n<<--VORN-->>\r\n"},
        {"an empty line after the last marker is closed first", "A\r\n<<--VORN-->>\r\n\r\n",
         "A\r\n<<--VORN-->>\r\n\r\n<<--VORN-->>\r\nN\r\n<<--VORN-->>\r\n"},
        {"a hand-typed last record without marker or line end", "A\r\n<<--VORN-->>\r\nB",
         "A\r\n<<--VORN-->>\r\nB\r\n<<--VORN-->>\r\nN\r\n<<--VORN-->>\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("b.db", c.before);
        RecordAppender app(dir.file("b.db"));
        ASSERT_TRUE(app.append(std::vector<std::string>{"N"}));
        ASSERT_TRUE(app.finish());
        EXPECT_EQ(dir.read("b.db"), c.after);
    }
}

// Records appended behind an end-of-file mark (0x1A at a line's start) would never be read. A mark
// that ends the base goes before the first record; a base whose mark hides text takes none.
TEST(RecordAppender, RecordsGoWhereTheReadersSeeThem) {
    struct Case {
        const char* name;
        std::string before;
        bool takes;
        std::string after;
    };
    const std::string rec = "N\r\n<<--VORN-->>\r\n";
    const std::vector<Case> cases = {
        {.name = "a mark that ends the base",
         .before = "A\r\n<<--VORN-->>\r\n\x1a",
         .takes = true,
         .after = "A\r\n<<--VORN-->>\r\n" + rec},
        {.name = "a mark with its line end",
         .before = "A\r\n<<--VORN-->>\r\n\x1a\r\n",
         .takes = true,
         .after = "A\r\n<<--VORN-->>\r\n" + rec},
        {.name = "a mark after a lone CR",
         .before = "A\r\n<<--VORN-->>\r\n\r\x1a",
         .takes = true,
         .after = "A\r\n<<--VORN-->>\r\n" + rec},
        {.name = "a mark after an unfinished record",
         .before = "A\r\nB\r\n\x1a",
         .takes = true,
         .after = "A\r\nB\r\n<<--VORN-->>\r\n" + rec},
        {.name = "a base that is only the mark", .before = "\x1a", .takes = true, .after = rec},
        {.name = "text after the mark",
         .before = "A\r\n<<--VORN-->>\r\n\x1a\r\nB\r\n",
         .takes = false,
         .after = ""},
        {.name = "text in the mark's line",
         .before = "A\r\n<<--VORN-->>\r\n\x1a old\r\n",
         .takes = false,
         .after = ""},
        {.name = "0x1A inside a line is an ordinary byte",
         .before = "A\x1a\r\n<<--VORN-->>\r\n",
         .takes = true,
         .after = "A\x1a\r\n<<--VORN-->>\r\n" + rec},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("b.db", c.before);
        {
            RecordAppender app(dir.file("b.db"));
            EXPECT_EQ(app.append(std::vector<std::string>{"N"}), c.takes);
            EXPECT_EQ(app.finish(), c.takes);
            EXPECT_EQ(app.committed(), c.takes ? 1u : 0u);
        }
        EXPECT_EQ(dir.read("b.db"), c.takes ? c.after : c.before);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"b.db"});
        if (c.takes) {
            RecordAppender again(dir.file("b.db"));
            ASSERT_TRUE(again.append(std::vector<std::string>{"M"}));
            ASSERT_TRUE(again.finish());
            EXPECT_EQ(dir.read("b.db"), c.after + "M\r\n<<--VORN-->>\r\n");
        }
    }
}

TEST(RecordAppender, MissingBaseIsNotCreated) {
    TempDir dir;
    RecordAppender app(dir.file("none.db"));
    EXPECT_FALSE(app.opened());
    EXPECT_FALSE(app.append(std::vector<std::string>{"N"}));
    EXPECT_FALSE(dir.exists("none.db"));
}

TEST(RecordAppender, AFailedWriteNeverLeavesHalfARecordVisible) {
    // Records go out in writes of whole records; what a full disk took of a write is cut off
    // again, so that neither a half record nor stray lines that would join the next record stay.
    TempDir dir;
    const std::string before = crlf({"A", "<<--VORN-->>"});
    dir.write("b.db", before);
    // Call 1 opens the base; the first write of records takes the journal's opening, write, flush
    // and closing, then the write to the base: call 6.
    test::FailingFileSystem failing(6);
    {
        test::FileSystemGuard guard(&failing);
        RecordAppender app(dir.file("b.db"));
        EXPECT_TRUE(app.append(std::vector<std::string>{"N1", "N2", "N3"}));
        EXPECT_FALSE(app.finish());
        EXPECT_EQ(app.committed(), 0u);
    }
    EXPECT_TRUE(failing.failed());
    EXPECT_EQ(dir.read("b.db"), before);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"b.db"});
}

TEST(RecordAppender, AFailureKeepsTheWritesBefore) {
    // More records than one write holds: a failure of the second write to the base keeps the
    // records of the first, whole.
    TempDir dir;
    dir.write("b.db", "");
    const std::vector<std::string> record(20, std::string(200, 'x'));
    test::FailingFileSystem failing(7); // open; journal (4); first write; second write
    std::uint64_t committed = 0;
    {
        test::FileSystemGuard guard(&failing);
        RecordAppender app(dir.file("b.db"));
        bool ok = true;
        for (int i = 0; i < 200 && ok; ++i)
            ok = app.append(record);
        EXPECT_FALSE(ok);
        committed = app.committed();
    }
    ASSERT_GT(committed, 0u);
    EXPECT_EQ(CountMarkers(dir.file("b.db")), committed);
    EXPECT_EQ(dir.read("b.db").size(), committed * (20 * 202 + 14));
}

namespace {

// A base as a killed program or a power cut left it, the journal beside it, and the base the
// recovery must leave, the journal gone.
struct RecoveryCase {
    const char* name;
    std::string base;
    std::string journal;
    std::string after;
};

void expectRecovered(const std::vector<RecoveryCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("b.db", c.base);
        dir.write("b.db.append", c.journal);
        EXPECT_TRUE(RecoverAppend(dir.file("b.db")));
        EXPECT_EQ(dir.read("b.db"), c.after);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"b.db"});
    }
}

} // namespace

// A program killed, or a machine that lost its power, during an append leaves the journal that
// says where the append began: the base keeps the whole records written after it, and nothing
// that a write left in part or the disk gave back as zeros.
TEST(RecoverAppend, KeepsTheWholeRecordsAfterWhereTheAppendBegan) {
    using Case = RecoveryCase;
    const std::string old = crlf({"A", "<<--VORN-->>"});
    const std::string records = crlf({"B1", "B2", "<<--VORN-->>", "C", "<<--VORN-->>"});
    const std::string first = crlf({"B1", "B2", "<<--VORN-->>"});
    const std::string journal = appendStartJournal(old.size(), "");
    const std::string mark = "\x1a\r\n";
    const std::vector<Case> cases = {
        {"nothing written yet", old, journal, old},
        {"cut in the first record", old + records.substr(0, 5), journal, old},
        {"cut in the second record", old + records.substr(0, first.size() + 2), journal, old + first},
        {"every record written", old + records, journal, old + records},
        {"a torn tail given back as zeros", old + first + std::string(512, '\0'), journal, old + first},
        {"zeros inside the second record",
         old + first + "C\r\n" + std::string(3, '\0') + "\r\n<<--VORN-->>\r\n", journal, old + first},
        {"the base lacked a line end", "A", appendStartJournal(1, ""), "A"},
        {"the base was shorter since", "X", journal, "X"},
        // The end-of-file mark the append cut off comes back when no whole record came.
        {"a mark cut off, nothing whole after it", old + "B1\r\n", appendStartJournal(old.size(), mark),
         old + mark},
        {"a mark cut off, a whole record after it", old + first + "C", appendStartJournal(old.size(), mark),
         old + first},
        {"a journal cut short", old + records.substr(0, 5), journal.substr(0, journal.size() - 2),
         old + records.substr(0, 5)},
        {"a journal given back as zeros", old + "B", std::string(journal.size(), '\0'), old + "B"},
    };
    expectRecovered(cases);
}

TEST(RecoverAppend, CompletesAWriteThatAKilledProgramLeftCut) {
    using Case = RecoveryCase;
    const std::string old = crlf({"A", "<<--VORN-->>"});
    const std::string write = crlf({"B1", "B2", "<<--VORN-->>", "C", "<<--VORN-->>"});
    const std::string journal =
        "ZIRUDERE-APPEND " + std::to_string(old.size()) + " " + std::to_string(write.size()) + "\n" + write;
    const std::vector<Case> cases = {
        {"cut in the middle of a line", old + write.substr(0, 5), journal, old + write},
        {"cut after a whole record", old + write.substr(0, 16), journal, old + write},
        {"the write never started", old, journal, old},
        {"the write was complete", old + write, journal, old + write},
        {"the journal itself was cut", old, journal.substr(0, journal.size() - 3), old},
        {"the base was changed since", crlf({"X"}) + write.substr(0, 10), journal,
         crlf({"X"}) + write.substr(0, 10)},
        {"no journal header", old + "B", "garbage", old + "B"},
        // A journal is written over the previous batch's, which may have been longer.
        {"an older batch's bytes after the journal", old + write.substr(0, 7),
         journal + "STALE\r\n<<--VORN-->>\r\n", old + write},
        {"the journal was cut over an older one", old, journal.substr(0, journal.size() - 3) + "xyzSTALE",
         old},
    };
    expectRecovered(cases);
}

TEST(RecoverAppend, AFailedCompletionKeepsTheJournalAndAppendsWait) {
    // The disk is full when the next start tries to complete the cut write: the journal must
    // stay, and no record may go into the base, or the next record's marker would seal the cut
    // half record into the base for good.
    const std::string old = crlf({"A", "<<--VORN-->>"});
    const std::string write = crlf({"B1", "B2", "<<--VORN-->>"});
    const std::string journal =
        "ZIRUDERE-APPEND " + std::to_string(old.size()) + " " + std::to_string(write.size()) + "\n" + write;
    // The completion's calls: opening the base, the write, the flush, the closing.
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE("call " + std::to_string(k) + " fails");
        TempDir dir;
        dir.write("b.db", old + write.substr(0, 5));
        dir.write("b.db.append", journal);
        test::FailingFileSystem failing(k, true);
        {
            test::FileSystemGuard guard(&failing);
            EXPECT_FALSE(RecoverAppend(dir.file("b.db")));
            EXPECT_TRUE(AppendPending(dir.file("b.db")));
            RecordAppender app(dir.file("b.db"));
            EXPECT_FALSE(app.opened());
            EXPECT_FALSE(app.append(std::vector<std::string>{"N"}));
            EXPECT_FALSE(app.finish());
        }
        // The base holds the cut write, or a longer part of it, and nothing else: the journal
        // still fits it. Only a completion that reached the disk whole (its closing failed) lets
        // the journal go.
        const std::string now = dir.read("b.db");
        if (now != old + write) {
            EXPECT_EQ(dir.read("b.db.append"), journal);
        }
        EXPECT_EQ(now.substr(0, old.size() + 5), old + write.substr(0, 5));
        EXPECT_EQ((old + write).substr(0, now.size()), now);

        // Once the disk has room, the next append completes the write first.
        RecordAppender app(dir.file("b.db"));
        ASSERT_TRUE(app.append(std::vector<std::string>{"N"}));
        ASSERT_TRUE(app.finish());
        EXPECT_EQ(dir.read("b.db"), old + write + crlf({"N", "<<--VORN-->>"}));
        EXPECT_EQ(dir.names(), std::vector<std::string>{"b.db"});
    }
}

TEST(RecordAppender, NothingAskedIsNoFailure) {
    // A base whose end-of-file mark hides text takes no record; an import that has nothing to add
    // to it has written nothing and failed at nothing.
    TempDir dir;
    const std::string hidden = crlf({"A", "<<--VORN-->>"}) + "\x1a\r\nhidden\r\n";
    dir.write("b.db", hidden);
    RecordAppender app(dir.file("b.db"));
    EXPECT_TRUE(app.finish());
    EXPECT_EQ(dir.read("b.db"), hidden);
}

TEST(RecordAppender, ABaseItsOwnerMayNotWriteTakesNothing) {
    TempDir dir;
    const std::string before = crlf({"A", "<<--VORN-->>"});
    dir.write("b.db", before);
    std::filesystem::permissions(dir.file("b.db"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    // Even a program run as root leaves a base alone that its owner made read-only.
    RecordAppender app(dir.file("b.db"));
    EXPECT_FALSE(app.append(std::vector<std::string>{"N"}));
    EXPECT_FALSE(app.finish());
    EXPECT_EQ(dir.read("b.db"), before);
}
