// SPDX-License-Identifier: GPL-3.0-or-later
#include "RepairFixtures.h"
#include "core/texts/Texts.h"

#include "support/FailingFileSystem.h"

using namespace zd;
using namespace zd::test;

namespace {

TEST(IsWrongLine, LinesOfAnIdentificationAreRight) {
    // One line of game output for each of the seventeen words, in the order they are tested.
    const std::vector<std::string> right = {
        W("ИзменЯет силу на 1.").str(),
        W("Дает постоЯнный эффект: невидимость полет").str(),
        W("ОтноситсЯ к классу 'тупое'.").str(),
        W("Это артефакт!").str(),
        W("Содержит заклинаниЯ 5 уровнЯ: 'лечение' 'сила'.").str(),
        W("Дает сопротивлЯемость к огню").str(),
        W("Толщина этой вещи ->::**::**").str(),
        W("Дает постоЯнный").str(),
        W("Вес: 1, стоимость: 250, уровень: 12.").str(),
        W("Хранение этой вещи будет стоить 25 монет в день.").str(),
        W("Сумка имеет большую емкость.").str(),
        W("При одевании на вас нисходит благодать.").str(),
        W("При снЯтии вы чувствуете слабость.").str(),
        W("Прочность: 40.").str(),
        W("Улучшает умение 'парировать' на 5%").str(),
        W("Дает уЯзвимость к холоду").str(),
        W("(куплено у кузнеца)").str(),
    };
    for (const auto& line : right) {
        // The trace converts the line to UTF-8 so that a failure message shows readable text.
        SCOPED_TRACE(cp1251ToUtf8(line));
        EXPECT_FALSE(isWrongLine(line));
    }
}

TEST(IsWrongLine, OtherLinesAreWrong) {
    const std::vector<std::string> wrong = {
        "",
        W("Вы проголодались.").str(),
        W("< длЯ освещениЯ >   факел").str(),
        W("Особые свойства: волшебное нельзя_плохим").str(),
        W(" это броня, эту вещь можно одеть на палец.").str(),
        // Exact bytes: the small "я" (0xFF) the game never writes, and other letter case.
        W("Изменяет силу на 1.").str(),
        W("При снятии вы чувствуете слабость.").str(),
        W("изменЯет силу на 1.").str(),
        W("ДАЕТ ПОСТОЯННЫЙ ЭФФЕКТ").str(),
        W("Артефакт").str(),
        ")",
        kMarker,
    };
    for (const auto& line : wrong) {
        SCOPED_TRACE(cp1251ToUtf8(line));
        EXPECT_TRUE(isWrongLine(line));
    }
}

// Report line for one removed line, with the line wrapped in double quotes.
std::string removedLine(const std::string& line) {
    return W("Удалена строка: ").str() + '"' + line + '"';
}
// The follow-up line is indented by three spaces and names the record the line came from.
std::string fromItem(const std::string& text) {
    return W("   из предмета ").str() + text;
}
std::string removedCount(int n) {
    return W("Удалено неправильных строк: ").str() + std::to_string(n);
}
// Closing line of the report when nothing is removed; otherwise removedCount() closes it.
std::string allRight(const std::string& base) {
    return W("Все познания в файле ").str() + base + W(" \"правильные\".").str();
}

// One base and what RemoveWrongLines must make of it.
struct WrongCase {
    const char* what;
    std::vector<std::string> base;
    std::vector<std::string> expected; // the lines of the rewritten base
    std::vector<std::string> report;   // without the closing line
    // Number of removed lines, which also chooses the closing report line.
    int removed;
};

class WrongLines : public BaseFolder {};

TEST_F(WrongLines, RemovesTheWrongLinesAtTheEndOfEveryRecord) {
    // A record is named by its first line from the apostrophe on, for example "'кольцо'" for
    // "Предмет 'кольцо'"; a first line with no apostrophe is shown whole.
    const std::string ringFrom = fromItem(W("'ring silver кольцо серебрЯное'").str());
    const std::string hungry = W("Вы проголодались.").str(), tired = W("Вы устали.").str();
    const std::string comment = W("(лучше не носить)").str();
    // The wrong lines stand in the middle, and the last line is a right "Дает" line, so the belt
    // is kept whole.
    const std::vector<std::string> belt = {W("Предмет 'belt пояс'").str(), tired, "",
                                           W("Дает уЯзвимость к холоду").str()};
    const std::vector<std::string> plainRing = {W("Предмет кольцо").str(), W("Прочность: 5.").str()};
    std::vector<std::string> longRing = silverRing();
    // Parenthesised lines count as right, so these twenty lines bring the record to about thirty
    // lines without changing what is removed.
    for (int i = 0; i < 20; ++i)
        longRing.push_back("(" + std::to_string(i) + ")");

    // Wrong lines are removed from the end of a record backwards until a right line is met and are
    // reported in that order; in the marker-after-marker case the record is [marker, tired, ""],
    // so "", tired and the marker go in turn, each named by the marker, three in all.
    const std::vector<WrongCase> cases = {
        {"two wrong lines at the end: the later one is reported first",
         cat({rec(cat({silverRing(), {"", hungry}})), rec(oakClub())}),
         cat({rec(silverRing()), rec(oakClub())}),
         {removedLine(hungry), ringFrom, removedLine(""), ringFrom},
         2},
        {"a record ending in a comment keeps the wrong lines before it",
         cat({rec(cat({silverRing(), {"", hungry, comment}})), rec(oakClub())}),
         cat({rec(cat({silverRing(), {"", hungry, comment}})), rec(oakClub())}),
         {},
         0},
        {"a record ending in a \"Дает\" line keeps everything", cat({rec(belt)}), cat({rec(belt)}), {}, 0},
        {"a record of one wrong line disappears with its marker",
         cat({rec(oakClub()), rec({W("Предмет 'кольцо'").str()}), rec(silverRing())}),
         cat({rec(oakClub()), rec(silverRing())}),
         {removedLine(W("Предмет 'кольцо'").str()), fromItem(W("'кольцо'").str())},
         1},
        {"line 1 without an apostrophe is shown whole",
         cat({rec(cat({plainRing, {tired}}))}),
         cat({rec(plainRing)}),
         {removedLine(tired), fromItem(plainRing[0])},
         1},
        {"a marker after a marker stays when the record after it is kept",
         cat({rec(oakClub()), {kMarker}, rec(silverRing())}),
         cat({rec(oakClub()), {kMarker}, rec(silverRing())}),
         {},
         0},
        {"a marker after a marker goes with a record of wrong lines",
         cat({rec(oakClub()), {kMarker}, rec({tired, ""}), rec(silverRing())}),
         cat({rec(oakClub()), rec(silverRing())}),
         {removedLine(""), fromItem(kMarker), removedLine(tired), fromItem(kMarker), removedLine(kMarker),
          fromItem(kMarker)},
         3},
        {"an unterminated last record is cleaned and closed",
         cat({rec(oakClub()), silverRing(), {tired}}),
         cat({rec(oakClub()), rec(silverRing())}),
         {removedLine(tired), ringFrom},
         1},
        {"an empty line after the last marker is removed",
         cat({rec(oakClub()), {""}}),
         cat({rec(oakClub())}),
         {removedLine(""), fromItem("")},
         1},
        {"a record of thirty lines",
         cat({rec(cat({longRing, {hungry}}))}),
         cat({rec(longRing)}),
         {removedLine(hungry), ringFrom},
         1},
    };
    // writeBase() ends every line with CR LF, so the expected base is compared through crlf() as
    // well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBase(c.base);
        RepairResult r = RemoveWrongLines(ws(), base);
        auto report = c.report;
        report.push_back(c.removed == 0 ? allRight(base) : removedCount(c.removed));
        EXPECT_FALSE(r.outcome.failed());
        EXPECT_EQ(report, r.reportLines());
        EXPECT_EQ(crlf(c.expected), readBase());
        EXPECT_EQ("", r.countStatus);
        // After the rewrite no other file is left beside the base, not counting the files
        // dir.namesButKept() sets aside.
        EXPECT_EQ(std::vector<std::string>{base}, dir.namesButKept());
    }
}

// A missing base is reported as all right and is created as an empty file of that name.
TEST_F(WrongLines, MissingBaseIsLeftEmpty) {
    RepairResult r = RemoveWrongLines(ws(), "absent.db");
    EXPECT_EQ(std::vector<std::string>{allRight("absent.db")}, r.reportLines());
    EXPECT_EQ(std::vector<std::string>{"absent.db"}, dir.names());
    EXPECT_EQ("", dir.read("absent.db"));
}

TEST_F(WrongLines, FailedRewriteLeavesTheBaseAsItWas) {
    // LF line ends: a rewrite would turn them into CR LF, so any change shows.
    const std::string original =
        W("Предмет 'кольцо'\nПрочность: 5.\nВы устали.\n<<--VORN-->>\nПредмет 'меч'\n<<--VORN-->>\n").str();
    // The ring loses "Вы устали.", and the sword's record, a single wrong line, goes with its
    // marker, so two lines are removed.
    RepairResult r;
    const int runs = forEachFailingCall(
        [&] { dir.write(base, original); }, [&] { r = RemoveWrongLines(ws(), base); },
        [&](bool failed) {
            std::vector<std::string> report = {
                removedLine(W("Вы устали.").str()), fromItem(W("'кольцо'").str()),
                removedLine(W("Предмет 'меч'").str()), fromItem(W("'меч'").str())};
            if (!failed) {
                EXPECT_FALSE(r.outcome.failed());
                report.push_back(removedCount(2));
                EXPECT_EQ(report, r.reportLines());
                EXPECT_EQ(crlf(rec({W("Предмет 'кольцо'").str(), W("Прочность: 5.").str()})), readBase());
                return;
            }
            // On a failed run the closing line is the failure text in place of the count.
            report.push_back(failureTextOfRun(base, rewriteFailedText(base)));
            EXPECT_TRUE(r.outcome.failed());
            EXPECT_EQ(report, r.reportLines());
            // The base must match the original byte for byte, LF line ends included.
            EXPECT_EQ(original, readBase());
            // Nothing is left behind, and no earlier state of a change that did not happen.
            EXPECT_EQ(std::vector<std::string>{base}, dir.namesButKept());
            // dir.kept(base) must be empty, so no earlier copy of the base survives.
            EXPECT_EQ(dir.kept(base), std::vector<std::string>{});
        });
    // Creating, writing, flushing and closing the scratch file, and renaming it over the base.
    EXPECT_GE(runs, 6);
}

} // namespace

// The rewrite keeps the base in UTF-8 and keeps the byte-order mark when there was one, while the
// report line is compared in the same bytes W() gives elsewhere, whatever the base's encoding.
TEST_F(WrongLines, AUtf8BaseStaysUtf8) {
    const std::string hungry = W("Вы проголодались.").str();
    const std::string before = crlf(cat({rec(cat({silverRing(), {hungry}})), rec(oakClub())}));
    const std::string after = crlf(cat({rec(silverRing()), rec(oakClub())}));
    // The same base is tried without a mark and with the UTF-8 one.
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(mark.empty() ? "without a byte-order mark" : "with one");
        dir.write(base, mark + toUtf8("CP1251", before));
        RepairResult r = RemoveWrongLines(ws(), base);
        EXPECT_FALSE(r.outcome.failed());
        EXPECT_EQ(r.reportLines().front(), W("Удалена строка: ").str() + '"' + hungry + '"');
        EXPECT_EQ(readBase(), mark + toUtf8("CP1251", after));
    }
}
