// SPDX-License-Identifier: GPL-3.0-or-later
// What tells a new version of an item from the same identification read again.
#include "core/model/Versions.h"

#include "support/Identifications.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

using test::cp;
using test::cps;

// Lines are added in the order given, and that order counts: two swapped lines make another
// version.
Record recordOf(const std::vector<std::string>& lines) {
    Record record;
    for (const std::string& line : lines)
        record.add(line);
    return record;
}

// A helm identified again: each row changes the first identification as the game, the player or
// the log would, and says whether the item said something else of itself.
struct Reading {
    // Passed to SCOPED_TRACE, so a failing assertion names the reading that broke it.
    const char* shape;
    std::vector<std::string> lines;
    // True when the reading's versionHash must differ from the hash of test::kHelm read as it
    // stands.
    bool newVersion;
};

// Inserts before index `at`, so the lines from `at` onward move down one; the rows insert at 6 for
// text "after the last line".
std::vector<std::string> helmWith(std::size_t at, const std::string& line) {
    std::vector<std::string> lines = test::kHelm;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
    return lines;
}

// Overwrites one line and keeps the count; operator[] checks nothing, so `at` must lie inside
// kHelm.
std::vector<std::string> helmReplacing(std::size_t at, const std::string& line) {
    std::vector<std::string> lines = test::kHelm;
    lines[at] = line;
    return lines;
}

// Noise the player or the log adds (comments, prompts, empty lines) must leave the hash alone,
// while any change to the item's own lines, even one letter's case, must change it.
TEST(NewVersion, TellsWhatTheItemSaysFromHowTheLogShowsIt) {
    const std::vector<Reading> readings = {
        {.shape = "the same lines", .lines = test::kHelm, .newVersion = false},
        {.shape = "the player's comment after the last line",
         .lines = helmWith(6, cp("(с босса в замке)")),
         .newVersion = false},
        {.shape = "a comment between two lines", .lines = helmWith(3, cp("(хороший)")), .newVersion = false},
        {.shape = "a prompt after the identification",
         .lines = helmWith(6, "<120H 80M 300V>"),
         .newVersion = false},
        {.shape = "an empty line and a prompt after it",
         .lines =
             [] {
                 // An empty line at 6 with a prompt after it: both come after the identification
                 // and are ignored.
                 auto lines = helmWith(6, "");
                 lines.push_back("<120H 80M>");
                 return lines;
             }(),
         .newVersion = false},
        {.shape = "a prompt and the player's comment after it",
         .lines =
             [] {
                 auto lines = helmWith(6, "<120H 80M>");
                 lines.push_back(cp("(снова встретил)"));
                 return lines;
             }(),
         .newVersion = false},
        {.shape = "another value of a changed parameter",
         .lines = helmReplacing(4, cp("ИзменЯет здоровье на 14.")),
         .newVersion = true},
        {.shape = "another level",
         .lines = helmReplacing(3, cp("Вес: 6, стоимость: 150, уровень: 7.")),
         .newVersion = true},
        {.shape = "an affect added", .lines = helmWith(5, cp("ИзменЯет хитролл на 1.")), .newVersion = true},
        {.shape = "a line less",
         .lines =
             [] {
                 auto lines = test::kHelm;
                 lines.erase(lines.begin() + 4);
                 return lines;
             }(),
         .newVersion = true},
        {.shape = "two lines swapped",
         .lines =
             [] {
                 auto lines = test::kHelm;
                 std::swap(lines[4], lines[5]);
                 return lines;
             }(),
         .newVersion = true},
        {.shape = "a wrong line between right ones", .lines = helmWith(3, "xyz"), .newVersion = true},
        {.shape = "a letter's case",
         .lines = helmReplacing(1, cp(" это броня, эту вещь можно одеть на Голову.")),
         .newVersion = true},
    };
    // The baseline every reading is compared with, built once outside the loop.
    const Record first = recordOf(test::kHelm);
    for (const Reading& reading : readings) {
        SCOPED_TRACE(reading.shape);
        const Record again = recordOf(reading.lines);
        // Compares the inequality with the expected flag, so both a missed version and a false one
        // fail.
        EXPECT_EQ(versionHash(again) != versionHash(first), reading.newVersion);
    }
}

TEST(NewVersion, LinesJoinedOtherwiseAreAnotherVersion) {
    // The same bytes cut into lines elsewhere: "ab" "c" is not "a" "bc".
    const Record a = recordOf({cp("Предмет 'x'"), cp("ИзменЯет ab"), cp("ИзменЯет c")});
    // Joined, a and b hold the same bytes, so only the place of the line break tells them apart;
    // the hash must take it into account.
    const Record b = recordOf({cp("Предмет 'x'"), cp("ИзменЯет a"), cp("bИзменЯет c")});
    EXPECT_NE(versionHash(a), versionHash(b));
}

TEST(NewVersion, OnlyTheLinesAskedForCount) {
    // An import writes the block's first `kept` lines: what it leaves out makes no version.
    std::vector<std::string> lines = test::kHelm;
    lines.push_back(cp("Вы почувствовали себЯ лучше."));
    const Record longer = recordOf(lines);
    // Asked for kHelm.size() lines, the hash of the longer record ignores the appended line and
    // equals the plain helm's.
    EXPECT_EQ(versionHash(longer, test::kHelm.size()), versionHash(recordOf(test::kHelm)));
    // Asked for kHelm.size() lines, versionLines returns one fewer than that count.
    EXPECT_EQ(versionLines(longer, test::kHelm.size()).size(), test::kHelm.size() - 1);
}

TEST(Versions, TheIndexKnowsEachVersionOfAFirstLineOnce) {
    // The index is keyed by an identification's first line together with a version hash.
    VersionIndex index;
    const Record helm = recordOf(test::kHelm);
    const Record better = recordOf(helmReplacing(4, cp("ИзменЯет здоровье на 14.")));
    EXPECT_TRUE(index.empty());
    EXPECT_TRUE(index.add(helm[0], versionHash(helm)));
    // Adding a pair already present returns false and adds nothing.
    EXPECT_FALSE(index.add(helm[0], versionHash(helm)));
    EXPECT_TRUE(index.add(helm[0], versionHash(better)));
    EXPECT_TRUE(index.has(helm[0], versionHash(better)));
    EXPECT_FALSE(index.has(test::kRing[0], versionHash(better)));
    // count gives the distinct hashes held under one first line: here the plain helm and the
    // better one, 2.
    EXPECT_EQ(index.count(helm[0]), 2u);
    EXPECT_EQ(index.count(test::kRing[0]), 0u);
}

TEST(Versions, AStoreIsReadAsABaseIs) {
    test::TempDir dir;
    const std::vector<std::string> better = helmReplacing(4, cp("ИзменЯет здоровье на 14."));
    // An empty record (a marker typed twice) is no version; the last record may lack its marker.
    dir.write("items.versions", test::crlf(test::cat({test::rec(better), {"<<--VORN-->>"}, test::kRing})));
    const StoredVersions stored = ReadVersions(dir.file("items.versions"));
    // readWhole says the file was read to its end.
    EXPECT_TRUE(stored.readWhole);
    ASSERT_EQ(stored.records.size(), 2u);
    EXPECT_EQ(stored.records[0], better);
    EXPECT_EQ(stored.records[1], test::kRing);

    bool whole = false;
    // The index reader reports the same through its out-parameter.
    const VersionIndex index = ReadVersionIndex(dir.file("items.versions"), whole);
    EXPECT_TRUE(whole);
    EXPECT_TRUE(index.has(test::kHelm[0], versionHash(recordOf(better))));
    // Only stored versions are indexed; the helm as first read was never written, so its hash is
    // absent.
    EXPECT_FALSE(index.has(test::kHelm[0], versionHash(recordOf(test::kHelm))));

    // A file that does not exist reads as complete and empty, not as a failure.
    const StoredVersions none = ReadVersions(dir.file("other.versions"));
    EXPECT_TRUE(none.readWhole);
    EXPECT_TRUE(none.records.empty());
    EXPECT_EQ(versionsPathOf(dir.file("items")), dir.file("items.versions"));
}

} // namespace
} // namespace zd
