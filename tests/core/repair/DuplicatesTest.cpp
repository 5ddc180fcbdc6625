// SPDX-License-Identifier: GPL-3.0-or-later
#include "RepairFixtures.h"
#include "core/texts/Texts.h"

#include "core/repair/Scan.h"
#include "core/scan/ByteScan.h"
#include "core/storage/Rewrite.h"
#include "support/FailingFileSystem.h"
#include "support/RecordLines.h"

#include <filesystem>
#include <random>
#include <tuple>

using namespace zd;
using namespace zd::test;

namespace {

std::string removing(const std::string& firstLine) {
    return W("Удаляем: ").str() + firstLine;
}
std::string removedCount(int n) {
    return W("Удалено дубликатов: ").str() + std::to_string(n);
}
std::string noDuplicates() {
    return W("В базе нету дубликатов.").str();
}
std::string countText(int n) {
    return W("Всего описаний в базе: ").str() + std::to_string(n);
}

// A second copy of the ring, imported again later and carrying a comment the first copy lacks.
std::vector<std::string> silverRingCommented() {
    auto lines = silverRing();
    lines.push_back(W("(куплено у кузнеца в Киеве)").str());
    return lines;
}

// The ring identified again: its hitroll rolled higher.
std::vector<std::string> silverRingBetter() {
    auto lines = silverRing();
    lines[7] = W("ИзменЯет хитролл на 3.").str();
    return lines;
}

// The club identified by a player with a lower skill: the damage line is missing.
std::vector<std::string> oakClubShort() {
    auto lines = oakClub();
    lines.pop_back();
    return lines;
}

struct DedupeCase {
    const char* what;
    std::vector<std::string> base;
    std::vector<std::string> expected; // the lines of the rewritten base
    std::vector<std::string> report;
    int records;
    // The removed copies kept as versions of their items, beside the base.
    std::vector<std::vector<std::string>> versions = {};
};

class Duplicates : public BaseFolder {
protected:
    // The removal on the case's base gives the case's base, report and count, and leaves no other
    // file beside the base.
    void expectRemoval(const DedupeCase& c) {
        SCOPED_TRACE(c.what);
        writeBase(c.base);
        std::filesystem::remove(dir.file(base + ".versions"));
        RepairResult r = RemoveDuplicates(ws(), base);
        EXPECT_FALSE(r.outcome.failed());
        EXPECT_EQ(c.report, r.report);
        EXPECT_EQ(crlf(c.expected), readBase());
        EXPECT_EQ(countText(c.records), r.countStatus);
        if (c.versions.empty()) {
            EXPECT_EQ(std::vector<std::string>{base}, dir.namesButKept());
        } else {
            EXPECT_EQ((std::vector<std::string>{base, base + ".versions"}), dir.namesButKept());
            EXPECT_EQ(baseOf(c.versions), dir.read(base + ".versions"));
        }
    }
};

TEST_F(Duplicates, ScannerCutsTheBaseIntoItemsAndStrayRuns) {
    using Kind = ItemScanner::Kind;
    const std::string tired = W("Вы устали.").str(), note = W("заметка").str();
    const std::string a = W("Предмет 'a'").str(), b = W("(Предмет 'b' лучше)").str(),
                      c = W("Предмет 'c'").str();
    writeBase({tired, "", kMarker, kMarker, a, b, kMarker, note, c, W("Прочность: 5.").str()});
    const std::vector<std::pair<Kind, std::vector<std::string>>> expected = {
        {Kind::Stray, {tired, "", kMarker}},         // a run ends with its marker
        {Kind::Stray, {kMarker}},                    // a lone marker is a run of its own
        {Kind::Item, {a, b, kMarker}},               // "Предмет" inside a record begins nothing
        {Kind::Stray, {note}},                       // a run ends before a "Предмет" line
        {Kind::Item, {c, W("Прочность: 5.").str()}}, // and a record at the end of the file
    };
    ItemScanner scan(dir.file(base));
    std::vector<std::pair<Kind, std::vector<std::string>>> pieces;
    Kind kind;
    Record lines;
    while (scan.next(kind, lines))
        pieces.emplace_back(kind, toVector(lines));
    EXPECT_EQ(expected, pieces);
}

TEST_F(Duplicates, RewritesTheBase) {
    const std::string ring = silverRing()[0], club = oakClub()[0];
    const std::vector<std::string> handTyped = {W("меч из лавки Ивана, не опознан").str(),
                                                W("ИзменЯет силу на 1.").str()};
    const std::vector<std::string> handUnclosed = {W("кинжал от стражника").str()};
    const std::vector<std::string> staffWithNote = {
        W("Предмет 'staff посох'").str(), W(" это оружие, эту вещь можно взЯть в обе руки.").str(),
        W("Вес: 6, стоимость: 90, уровень: 10.").str(),
        W("(Предмет 'ring silver кольцо серебрЯное' носить вместе с ним)").str()};
    std::vector<std::string> longRing = silverRing();
    for (int i = 0; i < 20; ++i)
        longRing.push_back("(" + std::to_string(i) + ")");

    const std::vector<DedupeCase> cases = {
        {"first lines A, B, A, C, B: C, then the first A and the first B",
         cat({rec(silverRing()), rec(oakClub()), rec(silverRingCommented()), rec(leatherBag()),
              rec(oakClubShort())}),
         cat({rec(leatherBag()), rec(silverRing()), rec(oakClub())}),
         {removing(ring), removing(club), removedCount(2)},
         3},
        {"an item three times is one duplicate and keeps its first copy",
         cat({rec(silverRingCommented()), rec(oakClub()), rec(silverRing()), rec(silverRing())}),
         cat({rec(oakClub()), rec(silverRingCommented())}),
         {removing(ring), removedCount(1)},
         2},
        {"first lines differing in letter case or a trailing blank are different items",
         cat({rec({W("Предмет 'меч'").str(), W("Прочность: 10.").str()}),
              rec({W("Предмет 'Меч'").str(), W("Прочность: 10.").str()}),
              rec({W("Предмет 'меч' ").str(), W("Прочность: 10.").str()})}),
         cat({rec({W("Предмет 'меч'").str(), W("Прочность: 10.").str()}),
              rec({W("Предмет 'Меч'").str(), W("Прочность: 10.").str()}),
              rec({W("Предмет 'меч' ").str(), W("Прочность: 10.").str()})}),
         {noDuplicates()},
         3},
        {"no duplicates: order kept, the empty line after the last marker gone",
         cat({rec(oakClub()), rec(silverRing()), rec(leatherBag()), {""}}),
         cat({rec(oakClub()), rec(silverRing()), rec(leatherBag())}),
         {noDuplicates()},
         3},
        // The whole identification says more than the kept copy: it is kept as its version.
        {"a record of its first line and marker only",
         cat({rec({ring}), rec(oakClub()), rec(silverRing()), rec(leatherBag())}),
         cat({rec(oakClub()), rec(leatherBag()), rec({ring})}),
         {removing(ring) + W(" (перенесено в версии: 1)").str(), removedCount(1),
          W("Копий перенесено в версии: 1").str()},
         3,
         {silverRing()}},
        {"copies that say something else are kept as versions, each once",
         cat({rec(silverRing()), rec(silverRingBetter()), rec(oakClub()), rec(silverRingBetter()),
              rec(silverRingCommented())}),
         cat({rec(oakClub()), rec(silverRing())}),
         {removing(ring) + W(" (перенесено в версии: 1)").str(), removedCount(1),
          W("Копий перенесено в версии: 1").str()},
         2,
         {silverRingBetter()}},
        {"\"Предмет\" in a later line does not begin a record",
         cat({rec(staffWithNote), rec(silverRing())}),
         cat({rec(staffWithNote), rec(silverRing())}),
         {noDuplicates()},
         2},
        {"records typed by hand stay in their places, closed by a marker",
         cat({rec(leatherBag()), rec(handTyped), rec(silverRing()), handUnclosed, rec(oakClub()),
              rec(silverRingCommented()), handUnclosed}),
         cat({rec(leatherBag()), rec(handTyped), rec(handUnclosed), rec(oakClub()), rec(handUnclosed),
              rec(silverRing())}),
         {removing(ring), removedCount(1)},
         6},
        {"runs of blank lines and a lone marker are dropped",
         cat({{"", " \t"}, {kMarker}, rec(oakClub()), {kMarker}, {" "}, rec(leatherBag()), {"\t", ""}}),
         cat({rec(oakClub()), rec(leatherBag())}),
         {noDuplicates()},
         2},
        {"an unterminated last record is written back closed",
         cat({rec(silverRing()), oakClub()}),
         cat({rec(silverRing()), rec(oakClub())}),
         {noDuplicates()},
         2},
        {"an unterminated last copy of an earlier item is dropped",
         cat({rec(silverRing()), rec(oakClub()), silverRingCommented()}),
         cat({rec(oakClub()), rec(silverRing())}),
         {removing(ring), removedCount(1)},
         2},
        {"a record of thirty lines is kept whole",
         cat({rec(longRing), rec(leatherBag()), rec(silverRing())}),
         cat({rec(leatherBag()), rec(longRing)}),
         {removing(ring), removedCount(1)},
         2},
    };
    for (const auto& c : cases)
        expectRemoval(c);
}

TEST_F(Duplicates, MoreRecordsThanTheOldTableHeld) {
    std::vector<std::string> lines;
    for (int i = 0; i < 12000; ++i)
        lines.insert(lines.end(), {W("Предмет 'вещь ").str() + std::to_string(i) + "'",
                                   W("Прочность: 5.").str(), kMarker});
    std::vector<std::string> expected(lines.begin() + 3, lines.end());
    expected.insert(expected.end(), lines.begin(), lines.begin() + 3);
    lines.insert(lines.end(), lines.begin(), lines.begin() + 3);
    writeBase(lines);

    RepairResult r = RemoveDuplicates(ws(), base);
    EXPECT_EQ((std::vector<std::string>{removing(lines[0]), removedCount(1)}), r.report);
    EXPECT_EQ(crlf(expected), readBase());
    EXPECT_EQ(countText(12000), r.countStatus);
}

TEST_F(Duplicates, MissingBaseIsLeftEmpty) {
    RepairResult r = RemoveDuplicates(ws(), "absent.db");
    EXPECT_FALSE(r.outcome.failed());
    EXPECT_EQ(std::vector<std::string>{noDuplicates()}, r.report);
    EXPECT_EQ(countText(0), r.countStatus);
    EXPECT_EQ(std::vector<std::string>{"absent.db"}, dir.names());
    EXPECT_EQ("", dir.read("absent.db"));
}

TEST_F(Duplicates, FailedRewriteLeavesTheBaseAsItWas) {
    // LF line ends and a line past 255 bytes: a rewrite would change both, so any change shows.
    const std::string original = W("Предмет 'кольцо'\nПрочность: 5.\n<<--VORN-->>\n").str() +
                                 std::string(300, 'x') + W("\nПредмет 'кольцо'\n<<--VORN-->>\n").str();
    const std::string ring = W("Предмет 'кольцо'").str();
    RepairResult r;
    const int runs = forEachFailingCall(
        [&] { dir.write(base, original); }, [&] { r = RemoveDuplicates(ws(), base); },
        [&](bool failed) {
            if (!failed) {
                EXPECT_FALSE(r.outcome.failed());
                EXPECT_EQ((std::vector<std::string>{removing(ring), removedCount(1)}), r.report);
                EXPECT_EQ(crlf(cat({{std::string(300, 'x').substr(0, 255)},
                                    {kMarker},
                                    {ring, W("Прочность: 5.").str()},
                                    {kMarker}})),
                          readBase());
                return;
            }
            EXPECT_TRUE(r.outcome.failed());
            // The duplicate found was not removed, and the report says so.
            EXPECT_EQ((std::vector<std::string>{W("Не удалён: ").str() + ring,
                                                failureTextOfRun(base, rewriteFailedText(base))}),
                      r.report);
            EXPECT_EQ(original, readBase());
            // Nothing is left behind, and no earlier state of a change that did not happen.
            EXPECT_EQ(std::vector<std::string>{base}, dir.namesButKept());
            EXPECT_EQ(dir.kept(base), std::vector<std::string>{});
            EXPECT_EQ(countText(2), r.countStatus);
        });
    // Creating, writing, flushing and closing the scratch file, and renaming it over the base.
    EXPECT_GE(runs, 6);
}

// A base large enough for the first lines to be numbered on a second thread, and for the table
// to take its room at once from the first records' density, gives what the line-by-line removal
// gives, and so it does when its first lines all share one hash.
TEST_F(Duplicates, ALargeBaseGivesWhatLineByLineGives) {
    std::mt19937 rng(8);
    std::string bytes;
    while (bytes.size() < (std::size_t(9) << 20)) {
        if (rng() % 500 == 0) bytes += W("заметка\r\n").str();
        bytes += W("Предмет 'вещь ").str() + std::to_string(rng() % 100000) + "'\r\n" +
                 W("Вещь относится к классу: БРОНЯ. Прочность: 10. Вес: 3.").str() + "\r\n" +
                 std::string(40 + rng() % 60, 'x') + "\r\n" + kMarker + "\r\n";
    }
    auto run = [&](bool lineByLine, bool collisions) {
        dir.write(base, bytes);
        forceLineByLineRewrites(lineByLine);
        forceFirstLineHashCollisions(collisions);
        RepairResult r = RemoveDuplicates(ws(), base);
        forceLineByLineRewrites(false);
        forceFirstLineHashCollisions(false);
        return std::make_tuple(r.outcome.failed(), r.report, r.countStatus, readBase());
    };
    const auto lineByLine = run(true, false);
    EXPECT_FALSE(std::get<0>(lineByLine));
    // Thousands of names are repeated.
    EXPECT_GT(std::get<1>(lineByLine).size(), 5000u);
    EXPECT_TRUE(run(false, false) == lineByLine);
    EXPECT_TRUE(run(false, true) == lineByLine);
}

// Different first lines that share a hash are never taken for one another, wherever the removal
// meets them: the second of two (told when the first is read again for writing), a third, a line
// between two copies of another.
TEST_F(Duplicates, LinesOfOneHashAreToldApart) {
    const std::string ring = W("Предмет 'кольцо'").str(), club = W("Предмет 'дубина'").str(),
                      sword = W("Предмет 'меч'").str();
    auto item = [](const std::string& first) { return std::vector<std::string>{first, kMarker}; };
    const std::vector<DedupeCase> cases = {
        {"two lines", cat({item(ring), item(club)}), cat({item(ring), item(club)}), {noDuplicates()}, 2},
        {"three lines",
         cat({item(ring), item(club), item(sword)}),
         cat({item(ring), item(club), item(sword)}),
         {noDuplicates()},
         3},
        {"a copy, then another line",
         cat({item(ring), item(ring), item(club)}),
         cat({item(club), item(ring)}),
         {removing(ring), removedCount(1)},
         2},
        {"another line between two copies",
         cat({item(ring), item(club), item(ring)}),
         cat({item(club), item(ring)}),
         {removing(ring), removedCount(1)},
         2},
    };
    // Nothing is left of a removal that started again.
    forceFirstLineHashCollisions(true);
    for (const DedupeCase& c : cases)
        expectRemoval(c);
    forceFirstLineHashCollisions(false);
}

} // namespace

// A base that an editor converted to UTF-8 stays UTF-8 through the rewrite, its byte-order mark
// too; the first lines are told apart as letters, whatever their bytes.
TEST_F(Duplicates, AUtf8BaseStaysUtf8) {
    const std::string before = crlf(cat({rec(silverRing()), rec(oakClub()), rec(silverRingCommented())}));
    const std::string after = crlf(cat({rec(oakClub()), rec(silverRing())}));
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(mark.empty() ? "without a byte-order mark" : "with one");
        dir.write(base, mark + toUtf8("CP1251", before));
        RepairResult r = RemoveDuplicates(ws(), base);
        EXPECT_FALSE(r.outcome.failed());
        EXPECT_EQ(r.report, (std::vector<std::string>{W("Удаляем: ").str() + silverRing()[0],
                                                      W("Удалено дубликатов: 1").str()}));
        EXPECT_EQ(readBase(), mark + toUtf8("CP1251", after));
        EXPECT_EQ(r.countStatus, W("Всего описаний в базе: 2").str());
    }
}

// A base whose lines stand as the writer writes them has its kept pieces copied as they stand;
// any other is read and written line by line. Both must give the same base, report and count, and
// so must a removal whose first lines all share one hash, on bases tidy and untidy alike: pieces without
// their marker, hand-typed runs, blank runs, a CR alone, LF line ends, over-long lines, an end mark, a last
// line without its line end.
TEST_F(Duplicates, CopyingRunsAsTheyStandGivesWhatLineByLineGives) {
    std::mt19937 rng(20261214);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::string names[] = {W("Предмет 'кольцо'").str(), W("Предмет 'меч'").str(),
                                 W("Предмет 'шлем'").str(), W("Предмет 'щит'").str(),
                                 W("Предмет 'лук'").str()};
    int copiedBases = 0;
    for (int round = 0; round < 300; ++round) {
        const bool tidy = round % 2 == 0;
        std::string bytes;
        const int pieces = pick(12);
        for (int k = 0; k < pieces; ++k) {
            switch (pick(tidy ? 4 : 7)) {
            case 0: // an item, with its marker or, now and then, without
                bytes += names[pick(5)] + "\r\n" + W(" это броня.").str() + "\r\n";
                if (pick(5) != 0) bytes += kMarker + "\r\n";
                break;
            case 1: // lines typed by hand, closed or running into the next item
                bytes += W("заметка ").str() + std::to_string(pick(3)) + "\r\n";
                if (pick(2) == 0) bytes += kMarker + "\r\n";
                break;
            case 2: // a run of blank lines
                bytes += std::string("\r\n") + (pick(2) == 0 ? "  \r\n" : "") + kMarker + "\r\n";
                break;
            case 3: // an item whose second line runs long, but not too long
                bytes += names[pick(5)] + "\r\n" +
                         std::string(static_cast<std::size_t>(200 + pick(56)), 'x') + "\r\n" + kMarker +
                         "\r\n";
                break;
            case 4: // a line end of an LF alone, or a CR inside a line
                bytes += names[pick(5)] + (pick(2) == 0 ? "\n" : "\r\r\n") + kMarker + "\r\n";
                break;
            case 5: // a line longer than the program keeps
                bytes += names[pick(5)] + "\r\n" + std::string(300, 'y') + "\r\n" + kMarker + "\r\n";
                break;
            case 6: // the end mark, or a last line without its line end
                bytes += pick(2) == 0 ? std::string("\x1a") : names[pick(5)];
                break;
            }
        }
        SCOPED_TRACE(testing::PrintToString(bytes));
        auto run = [&](bool lineByLine, bool collisions, std::size_t aside = std::size_t(32) << 20) {
            dir.write(base, bytes);
            forceLineByLineRewrites(lineByLine);
            forceFirstLineHashCollisions(collisions);
            setFirstCopiesAside(aside);
            RepairResult r = RemoveDuplicates(ws(), base);
            forceLineByLineRewrites(false);
            forceFirstLineHashCollisions(false);
            setFirstCopiesAside(std::size_t(32) << 20);
            return std::make_tuple(r.outcome.failed(), r.report, r.countStatus, readBase());
        };
        WrittenLinesCheck written;
        written.feed(bytes.data(), bytes.size());
        if (written.finish()) ++copiedBases;
        const auto lineByLine = run(true, false);
        EXPECT_EQ(run(false, false), lineByLine);
        // First lines that share a hash change nothing either, nor first copies read again
        // where they stand instead of put aside (some or all of them).
        EXPECT_EQ(run(false, true), lineByLine);
        EXPECT_EQ(run(false, false, 40), lineByLine);
        EXPECT_EQ(run(false, false, 0), lineByLine);
    }
    // Both ways were taken many times.
    EXPECT_GT(copiedBases, 100);
    EXPECT_LT(copiedBases, 300);
}
