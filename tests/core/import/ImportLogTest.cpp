// SPDX-License-Identifier: GPL-3.0-or-later
// The log import: identification blocks cut out of game logs, filtered, and appended to the base.
#include "core/import/ImportLog.h"

#include "core/storage/Options.h"
#include "core/text/Cp1251.h"
#include "support/FailingFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace zd;
using namespace zd::test;
using Lines = std::vector<std::string>;

const std::string kBase = "master.db";
const std::string kPrompt = "<120/120H 80/80M 100/100V>";
const std::string kEsc = "\x1b";

std::string predmet(std::string_view keywords) {
    return W("Предмет '").str() + std::string(keywords) + "'";
}

// A ring as the game identifies it, ten lines that no rule of the import leaves out.
Lines ring(std::string_view keywords = W("ring silver кольцо серебрЯное")) {
    return {predmet(keywords),
            W(" это броня, эту вещь можно одеть на палец.").str(),
            W("Особые свойства: нельзя_плохим").str(),
            W("Вес: 1, стоимость: 250, уровень: 12.").str(),
            W("Хранение этой вещи будет стоить 25 монет в день.").str(),
            W("Прочность: 40.").str(),
            W("ИзменЯет проворность на 1.").str(),
            W("ИзменЯет хитролл на 2.").str(),
            W("ИзменЯет армор класс на -5.").str(),
            W("Дает сопротивлЯемость к огню").str()};
}

// The block with line `lineNo` (from 1) replaced.
Lines with(Lines block, std::size_t lineNo, std::string text) {
    if (block.size() < lineNo) block.resize(lineNo);
    block[lineNo - 1] = std::move(text);
    return block;
}

Lines firstLines(Lines block, std::size_t count) {
    block.resize(count);
    return block;
}

// A log in which each block follows a prompt and ends with an empty line, as the game prints it.
std::string logOf(const std::vector<Lines>& blocks) {
    Lines lines{W("Вы видите кольцо.").str()};
    for (const auto& b : blocks) {
        lines.push_back(kPrompt);
        lines.insert(lines.end(), b.begin(), b.end());
        lines.emplace_back();
    }
    lines.push_back(kPrompt);
    return crlf(lines);
}

// A working folder with "base.opt", the base "master.db" and the log "game.log".
struct Folder {
    TempDir td;

    explicit Folder(const std::string& flags = "00000", const std::string& base = "") {
        setFlags(flags);
        td.write(kBase, base);
    }
    void setFlags(const std::string& flags) {
        td.write("base.opt",
                 crlf({"imppath = c:\\", "defbase = master.db", kBase + " = " + flags, "clearlines = 0"}));
    }
    ImportResult import(const std::string& log) {
        td.write("game.log", log);
        return ImportLog(td.ws(), kBase, td.file("game.log"));
    }
    std::string base() const { return td.read(kBase); }
};

std::string doneText(int added) {
    return W("Обновление базы завершено. Добавлено предметов: ").str() + std::to_string(added);
}
std::string countText(int records) {
    return W("Всего описаний в базе: ").str() + std::to_string(records);
}

// ---------------------------------------------------------------------------------------------
// The thirteen filters: each kind of item is left out when its rule acts, and the same block with
// the tell-tale text on another line is kept.

struct FilterRow {
    const char* name;
    int flagPos; // position in the base's flags (1 to 5), 0 for a kind that no base keeps
    Lines caught;
    Lines elsewhere; // the same kind of text where the rule does not look
};

std::vector<FilterRow> filterRows() {
    const Lines r = ring();
    return {
        {"Runic", 1, with(r, 3, W("Особые свойства: рунное нельзя_плохим").str()),
         with(r, 4, W("Особые свойства: рунное").str())},
        {"Upgraded", 2,
         with(with(r, 3, W("Особые свойства: волшебное").str()), 9, W("ИзменЯет дамролл на 2.").str()),
         // the pair on lines 7 and 8: lines 1 to 7 never take part
         with(with(with(r, 3, W("Особые свойства: волшебное").str()), 7, W("ИзменЯет хитролл на 2.").str()),
              8, W("ИзменЯет дамролл на 2.").str())},
        {"SkinsHide", 3, with(r, 1, W("Предмет 'hide шкура'").str()),
         with(r, 1, W("Предмет 'bhide шкура'").str())},
        {"SkinsSkin", 3, with(r, 1, W("Предмет 'skin кожа'").str()),
         with(r, 1, W("Предмет 'skin кожаx'").str())},
        {"Signs", 4, with(r, 1, W("Предмет 'sigil знак'").str()), with(r, 2, W(" это sigil.").str())},
        {"Junk", 5, with(r, 2, W(" это мусор.").str()), with(r, 3, W("Особые свойства: мусор").str())},
        {"Books", 0, with(r, 2, W(" это книга.").str()), with(r, 3, W("книга").str())},
        {"Keys", 0, with(r, 2, W(" это ключ.").str()), with(r, 3, W("ключ").str())},
        {"Corpses", 0, with(r, 2, W(" это труп.").str()), with(r, 3, W("труп").str())},
        {"Paper", 0, with(r, 2, W(" это бумага.").str()), with(r, 3, W("бумага").str())},
        {"Scrolls", 0, with(r, 2, W(" это свиток.").str()), with(r, 3, W("свиток").str())},
        {"HolySymbols", 0, with(r, 1, W("Предмет 'holy symbol faith символ свЯщенный'").str()),
         with(r, 2, W(" это holy symbol faith символ свЯщенный.").str())},
        {"Untakeable", 0, with(r, 3, W("Эту вещь нельзЯ взЯть.").str()),
         with(r, 4, W("Эту вещь нельзЯ взЯть.").str())},
        {"Containers", 0, with(r, 7, W("Содержимое: пусто").str()), with(r, 8, W("Содержимое: пусто").str())},
    };
}

void PrintTo(const FilterRow& row, std::ostream* os) {
    *os << row.name;
}

class FilterTable : public ::testing::TestWithParam<FilterRow> {};

TEST_P(FilterTable, ActsOnlyWhenItsFlagIsZero) {
    const FilterRow& row = GetParam();
    std::string flags = "11111";
    if (row.flagPos > 0) flags[static_cast<std::size_t>(row.flagPos - 1)] = '0';
    Folder off(flags);
    auto result = off.import(logOf({row.caught}));
    EXPECT_EQ(result.added, 0u);
    EXPECT_EQ(off.base(), "");

    Folder on("11111");
    result = on.import(logOf({row.caught}));
    const bool kept = row.flagPos > 0;
    EXPECT_EQ(result.added, kept ? 1u : 0u);
    EXPECT_EQ(on.base(), kept ? crlf(rec(row.caught)) : "");
}

TEST_P(FilterTable, LooksOnlyAtItsLine) {
    const FilterRow& row = GetParam();
    Folder f("00000");
    auto result = f.import(logOf({row.elsewhere}));
    EXPECT_EQ(result.added, 1u);
    EXPECT_EQ(f.base(), crlf(rec(row.elsewhere)));
}

INSTANTIATE_TEST_SUITE_P(Rows, FilterTable, ::testing::ValuesIn(filterRows()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImportFilters, PlainRingPassesEveryRule) {
    Folder f("00000");
    auto result = f.import(logOf({ring()}));
    EXPECT_EQ(result.outcome.kind, Outcome::Kind::Done);
    EXPECT_EQ(result.added, 1u);
    EXPECT_EQ(f.base(), crlf(rec(ring())));
}

// ---------------------------------------------------------------------------------------------
// The pair test of upgraded items: a "хитролл" line and the next kept line with "дамролл", compared
// at the last but one position of the "хитролл" line.

TEST(ImportFilters, UpgradedPairTest) {
    const Lines magic = with(ring(), 3, W("Особые свойства: волшебное").str());
    struct Case {
        const char* name;
        Lines block;
        bool dropped;
    };
    const std::vector<Case> cases = {
        {.name = "same bonus on lines 8 and 9",
         .block = with(magic, 9, W("ИзменЯет дамролл на 2.").str()),
         .dropped = true},
        {.name = "different bonus",
         .block = with(magic, 9, W("ИзменЯет дамролл на 3.").str()),
         .dropped = false},
        {.name = "not magic", .block = with(ring(), 9, W("ИзменЯет дамролл на 2.").str()), .dropped = false},
        // Position L-1 of the "хитролл" line (22 bytes) is the "1" of both lines; the last but one
        // characters of the two lines ("1" and "2") differ.
        {.name = "position from the хитролл line's length",
         .block =
             with(with(magic, 8, W("ИзменЯет хитролл на 1.").str()), 9, W("ИзменЯет дамролл на 12.").str()),
         .dropped = true},
        // The last characters are both ".", the last but one differ.
        {.name = "only the last characters agree",
         .block =
             with(with(magic, 8, W("ИзменЯет хитролл на 12.").str()), 9, W("ИзменЯет дамролл на 3.").str()),
         .dropped = false},
        {.name = "дамролл line shorter than the position",
         .block = with(magic, 9, W("дамролл").str()),
         .dropped = false},
        {.name = "pair further down",
         .block =
             with(with(magic, 11, W("ИзменЯет хитролл на 3.").str()), 12, W("ИзменЯет дамролл на 3.").str()),
         .dropped = true},
        {.name = "lines not adjacent",
         .block = with(with(magic, 9, W("ИзменЯет силу на 1.").str()), 10, W("ИзменЯет дамролл на 2.").str()),
         .dropped = false},
        // The "дамролл" line is the last line and begins with "Вы": it is not kept, so there is no
        // pair among the kept lines, though its "2" stands where the "хитролл" line has its "2".
        {.name = "дамролл only on a dropped last line",
         .block = with(firstLines(magic, 8), 9, W("Вы чуете дамролл на 2.").str()),
         .dropped = false},
        {.name = "the same line not last",
         .block = with(with(firstLines(magic, 8), 9, W("Вы чуете дамролл на 2.").str()), 10,
                       W("Дает сопротивлЯемость к огню").str()),
         .dropped = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f("10111");
        auto result = f.import(logOf({c.block}));
        EXPECT_EQ(result.added, c.dropped ? 0u : 1u);
    }
}

// Positions of the fixed rules count the lines as read, the last line dropped for "Вы" included.
TEST(ImportFilters, LinePositionsCountADroppedLastLine) {
    Lines block = with(firstLines(ring(), 6), 7, W("Вы видите. Содержимое: пусто").str());
    Folder f("11111");
    EXPECT_EQ(f.import(logOf({block})).added, 0u);

    // Row 5 looks at line 2 even when it is the only line after the "Предмет" line and is dropped.
    Lines junk = {predmet("junk"), W("Вы выбросили мусор.").str()};
    Folder g("00000");
    EXPECT_EQ(g.import(logOf({junk})).added, 0u);
    Folder h("11111");
    EXPECT_EQ(h.import(logOf({junk})).added, 1u);
    EXPECT_EQ(h.base(), crlf(rec({predmet("junk")})));
}

TEST(ImportFilters, ShortOrMissingFlagsLeaveTheMissingKindsOut) {
    const Lines runic = with(ring(), 3, W("Особые свойства: рунное").str());
    const Lines skin = with(ring(), 1, W("Предмет 'hide шкура'").str());
    const Lines junk = with(ring(), 2, W(" это мусор.").str());
    struct Case {
        const char* flags;
        Lines block;
        bool added;
    };
    const std::vector<Case> cases = {
        {.flags = "1", .block = runic, .added = true},
        {.flags = "1", .block = skin, .added = false},
        {.flags = "10", .block = junk, .added = false},
        {.flags = "", .block = runic, .added = false}, // no value for the base at all
        {.flags = "2", .block = runic, .added = true}, // a character other than "0" lets the kind through
        {.flags = "1111", .block = junk, .added = false},
        {.flags = "1111", .block = skin, .added = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("flags '") + c.flags + "'");
        Folder f;
        if (*c.flags == '\0')
            f.td.write("base.opt", crlf({"imppath = c:\\", "defbase = master.db"}));
        else
            f.setFlags(c.flags);
        EXPECT_EQ(f.import(logOf({c.block})).added, c.added ? 1u : 0u);
    }
}

// ---------------------------------------------------------------------------------------------
// Finding and cutting the blocks.

TEST(ImportBlocks, StartOnlyAtPredmetInTheFirstSevenBytesColourStripped) {
    const Lines r = ring();
    const Lines rest(r.begin() + 1, r.end());
    struct Case {
        const char* name;
        std::string first;
        std::string stored; // the first line as the base gets it; empty when no block starts
    };
    const std::vector<Case> cases = {
        {"Предмет line", predmet("ring"), predmet("ring")},
        {"longer word", W("Предметы 'ring'").str(), W("Предметы 'ring'").str()},
        // A client logging with colour writes the game's colour in front of the word.
        {"colour sequence before the word", kEsc + "[1;31m" + predmet("ring") + kEsc + "[0m",
         predmet("ring")},
        {"colour reset and colour before the word", kEsc + "[0m" + kEsc + "[1;31m" + predmet("ring"),
         predmet("ring")},
        {"colour sequence inside the word", W("Пред").str() + kEsc + "[1m" + W("мет 'ring'").str(),
         predmet("ring")},
        {"blank before the word", " " + predmet("ring"), ""},
        {"colour sequence and a blank before the word", kEsc + "[1;31m " + predmet("ring"), ""},
        {"colour sequence before a small first letter", kEsc + "[1;31m" + W("предмет 'ring'").str(), ""},
        {"small first letter", W("предмет 'ring'").str(), ""},
        {"only the word", W("Предмет").str(), W("Предмет").str()},
        {"six bytes of the word", W("Предме").str(), ""},
        {"six bytes of the word after a colour sequence", kEsc + "[1;31m" + W("Предме").str(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lines block{c.first};
        block.insert(block.end(), rest.begin(), rest.end());
        Folder f;
        auto result = f.import(logOf({block}));
        EXPECT_EQ(result.added, c.stored.empty() ? 0u : 1u);
        EXPECT_EQ(f.base(), c.stored.empty() ? "" : crlf(rec(with(block, 1, c.stored))));
    }
}

// A log saved with colour on: each identification begins with the colour of its name and is
// followed by a line that holds only the colour reset, where a plain log has an empty line.
TEST(ImportBlocks, ColourLogKeepsEveryItem) {
    const std::vector<Lines> items = {ring(), ring("amulet"), ring("bracer"), ring("belt"), ring("cloak")};
    const std::vector<std::string> ends = {kEsc + "[0;37m", kEsc + "[0m" + kEsc + "[0;37m", kEsc + "[0;37",
                                           kEsc + "[0;37m", ""};
    Lines log{kEsc + "[0;37m" + W("Вы видите кольцо.").str()};
    for (std::size_t i = 0; i < items.size(); ++i) {
        log.push_back(kEsc + "[0;32m" + kPrompt + kEsc + "[0;37m");
        Lines coloured = items[i];
        coloured[0] = kEsc + "[1;31m" + coloured[0] + kEsc + "[0;37m";
        coloured[6] = kEsc + "[1;32m" + coloured[6] + kEsc + "[0;37m";
        log.insert(log.end(), coloured.begin(), coloured.end());
        log.push_back(ends[i]);
    }
    std::string stored;
    for (const auto& item : items)
        stored += crlf(rec(item));

    // The game ends its lines with LF CR, which leaves a CR before every coloured line.
    for (const char* lineEnd : {"\r\n", "\n\r", "\n"}) {
        SCOPED_TRACE(lineEnd[1] == '\r' ? "LF CR" : lineEnd[0] == '\r' ? "CR LF" : "LF");
        std::string text;
        for (const auto& l : log)
            text += l + lineEnd;
        Folder f;
        const auto first = f.import(text);
        EXPECT_EQ(first.added, items.size());
        EXPECT_EQ(f.base(), stored);
        // Read again, the log neither adds nor completes anything.
        const auto second = f.import(text);
        EXPECT_EQ(second.added, 0u);
        EXPECT_EQ(second.completed, 0u);
        EXPECT_EQ(f.base(), stored);
    }
}

TEST(ImportBlocks, ColourSequencesStrippedOnlyWhenTheFirstLineHasThem) {
    const std::string colouredFirst = W("Предмет ").str() + kEsc + "[1;33m'ring'" + kEsc + "[0m";
    const std::string colouredChange = kEsc + "[1;32m" + W("ИзменЯет проворность на 1.").str() + kEsc + "[0m";
    // After stripping, the last line begins with "Вы" and is not kept.
    const std::string colouredRent = kEsc + "[0;37m" + W("Вы не сможете хранить эту вещь.").str();

    Folder coloured;
    Lines block = with(with(ring(), 1, colouredFirst), 7, colouredChange);
    block.push_back(colouredRent);
    EXPECT_EQ(coloured.import(logOf({block})).added, 1u);
    EXPECT_EQ(coloured.base(), crlf(rec(with(ring(), 1, predmet("ring")))));

    Folder plain;
    block[0] = predmet("ring");
    EXPECT_EQ(plain.import(logOf({block})).added, 1u);
    EXPECT_EQ(plain.base(), crlf(rec(block)));
}

TEST(ImportBlocks, LastLineAndFiveLineRules) {
    const Lines r = ring();
    struct Case {
        const char* name;
        Lines block;
        Lines stored; // empty when the block is dropped
    };
    const std::vector<Case> cases = {
        {"last line beginning with Эту", with(r, 11, W("Эту вещь можно продать.").str()), {}},
        {"last line beginning with Вы", with(r, 11, W("Вы не сможете хранить эту вещь.").str()), r},
        {"Вы not at the start of the last line", with(r, 11, W(" Вы не сможете хранить эту вещь.").str()),
         with(r, 11, W(" Вы не сможете хранить эту вещь.").str())},
        {"Эту on a line before the last", with(r, 6, W("Эту вещь можно продать.").str()),
         with(r, 6, W("Эту вещь можно продать.").str())},
        {"five lines", firstLines(r, 5), {}},
        {"four lines", firstLines(r, 4), firstLines(r, 4)},
        {"six lines", firstLines(r, 6), firstLines(r, 6)},
        {"six lines, the last beginning with Вы",
         with(firstLines(r, 5), 6, W("Вы не сможете хранить эту вещь.").str()),
         {}},
        {"seven lines, the last beginning with Вы",
         with(firstLines(r, 6), 7, W("Вы не сможете хранить эту вещь.").str()), firstLines(r, 6)},
        {"only the Предмет line", firstLines(r, 1), firstLines(r, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        auto result = f.import(logOf({c.block}));
        EXPECT_EQ(result.added, c.stored.empty() ? 0u : 1u);
        EXPECT_EQ(f.base(), c.stored.empty() ? "" : crlf(rec(c.stored)));
    }
}

TEST(ImportBlocks, EndAtAnEmptyLineAMarkerOrTheEndOfTheLog) {
    const Lines r = ring();
    const Lines second = ring("amulet");
    struct Case {
        const char* name;
        std::string log;
        std::string base;
    };
    const std::vector<Case> cases = {
        {"empty line", crlf(r) + "\r\n" + kPrompt + "\r\n", crlf(rec(r))},
        {"marker line", crlf(r) + "<<--VORN-->>\r\n" + kPrompt + "\r\n", crlf(rec(r))},
        {"end of the log with a line end", crlf(r), crlf(rec(r))},
        {"end of the log without a line end", crlf(r).substr(0, crlf(r).size() - 2), crlf(rec(r))},
        // A line of one blank is not empty: the prompt after it still belongs to the block.
        {"line of one blank", crlf(firstLines(r, 6)) + " \r\n" + kPrompt + "\r\n\r\n",
         crlf(rec(cat({firstLines(r, 6), {" ", kPrompt}})))},
        // The empty line of a log saved with colour: it ends the block whether line 1 has colour
        // or not.
        {"line of colour sequences only",
         crlf(cat({r, {kEsc + "[0;37m"}, second, {kEsc + "[0m" + kEsc + "[0;37m"}})),
         crlf(cat({rec(r), rec(second)}))},
        // Text after the colour: a line of the block.
        {"line of colour and text", crlf(cat({firstLines(r, 6), {kEsc + "[0;37mx"}})),
         crlf(rec(cat({firstLines(r, 6), {kEsc + "[0;37mx"}})))},
        // The game ends its lines with LF CR; the CR starting every line is no part of it.
        {"LF CR line ends",
         [&] {
             std::string s;
             for (const auto& l : cat({r, {""}, second, {""}}))
                 s += l + "\n\r";
             return s;
         }(),
         crlf(cat({rec(r), rec(second)}))},
        {"two blocks with one empty line between", crlf(cat({r, {""}, second})),
         crlf(cat({rec(r), rec(second)}))},
        // Without an empty line between them the second identification is part of the first block.
        {"two blocks without a line between", crlf(cat({r, second})), crlf(rec(cat({r, second})))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        f.import(c.log);
        EXPECT_EQ(f.base(), c.base);
    }
}

// ---------------------------------------------------------------------------------------------
// Known items.

TEST(ImportDuplicates, SameLogTwiceAddsNothing) {
    Folder f;
    const std::string log = logOf({ring(), ring("amulet"), ring("bracer")});
    auto first = f.import(log);
    EXPECT_EQ(first.added, 3u);
    const std::string after = f.base();
    auto second = f.import(log);
    EXPECT_EQ(second.added, 0u);
    EXPECT_EQ(second.status(), doneText(0));
    EXPECT_EQ(second.countStatus, countText(3));
    EXPECT_EQ(f.base(), after);
}

TEST(ImportDuplicates, SecondCopyInOneLogIsSkippedByItsFirstLine) {
    Folder f;
    const Lines again = with(ring(), 6, W("Прочность: 12.").str());
    auto result = f.import(logOf({ring(), ring("amulet"), again}));
    EXPECT_EQ(result.added, 2u);
    EXPECT_EQ(f.base(), crlf(cat({rec(ring()), rec(ring("amulet"))})));
}

TEST(ImportDuplicates, FirstLineComparedAfterStrippingColour) {
    Folder f("00000", crlf(rec(ring())));
    const std::string first = ring()[0];
    const Lines coloured =
        with(ring(), 1, first.substr(0, 7) + kEsc + "[1;31m" + first.substr(7) + kEsc + "[0m");
    EXPECT_EQ(f.import(logOf({coloured})).added, 0u);
}

TEST(ImportDuplicates, BaseImportedAsALog) {
    const Lines commented = cat({ring(), {W("(мое кольцо)").str()}});
    const std::string other = crlf(cat({rec(commented), rec(ring("amulet")), rec({"hand-typed line"})}));
    Folder f("00000", crlf(rec(ring("amulet"))));
    f.td.write("other.db", other);
    auto result = ImportLog(f.td.ws(), kBase, f.td.file("other.db"));
    EXPECT_EQ(result.added, 1u);
    EXPECT_EQ(f.base(), crlf(cat({rec(ring("amulet")), rec(commented)})));
}

// An editor saved the base as UTF-8: its items are known whatever else the base holds, and new
// ones go in as UTF-8.
TEST(ImportDuplicates, ItemsOfAUtf8BaseAreKnown) {
    auto utf8 = [](const Lines& lines) {
        std::string out;
        for (const auto& l : lines)
            out += cp1251ToUtf8(l) + "\r\n";
        return out;
    };
    const Lines r = ring(), amulet = ring("amulet"), bracer = ring("bracer");
    struct Case {
        const char* name;
        std::string base;
        std::string appended; // the amulet as the base stores it
    };
    const std::vector<Case> cases = {
        // An old editor left one Windows-1251 byte ("я") in the first record.
        {"UTF-8 with a stray byte near its start",
         utf8({r[0]}) + "\xFF\r\n" + utf8(cat({Lines(r.begin() + 1, r.end()), {"<<--VORN-->>"}})) +
             utf8(rec(bracer)),
         utf8(rec(amulet))},
        {"UTF-8 with a Windows-1251 record that an older program appended",
         utf8(cat({rec(r), rec(ring("belt")), rec(ring("cloak"))})) + crlf(rec(bracer)), utf8(rec(amulet))},
        // The start tells Windows-1251: a record pasted in UTF-8 is known all the same.
        {"Windows-1251 with a record pasted in UTF-8",
         crlf(cat({rec(ring("belt")), rec(ring("cloak"))})) + utf8(rec(r)) + crlf(rec(bracer)),
         crlf(rec(amulet))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f("00000", c.base);
        const auto result = f.import(logOf({r, amulet, bracer}));
        EXPECT_EQ(result.added, 1u);
        EXPECT_EQ(result.completed, 0u);
        EXPECT_EQ(f.base(), c.base + c.appended);
    }
}

TEST(ImportDuplicates, KnownFirstLinesOfUnusualBases) {
    const Lines a = ring("amulet"), b = ring();
    struct Case {
        const char* name;
        std::string base;
    };
    const std::vector<Case> cases = {
        {"record after an empty record", crlf(cat({rec(a), {"<<--VORN-->>"}, rec(b)}))},
        {"empty record first", crlf(cat({{"<<--VORN-->>"}, rec(b)}))},
        {"unterminated last record", crlf(cat({rec(a), b}))},
        {"unterminated last record without a line end",
         [&] {
             std::string s = crlf(cat({rec(a), b}));
             return s.substr(0, s.size() - 2);
         }()},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        Folder f("00000", cs.base);
        auto result = f.import(logOf({b}));
        EXPECT_EQ(result.added, 0u);
        EXPECT_EQ(f.base(), cs.base);
    }
}

TEST(ImportAppend, BaseWithoutFinalLineEndGetsOneFirst) {
    std::string base = crlf(rec(ring("amulet")));
    base.resize(base.size() - 2);
    Folder f("00000", base);
    auto result = f.import(logOf({ring(), ring("bracer")}));
    EXPECT_EQ(result.added, 2u);
    EXPECT_EQ(f.base(), crlf(cat({rec(ring("amulet")), rec(ring()), rec(ring("bracer"))})));
    EXPECT_EQ(result.countStatus, countText(3));
}

// ---------------------------------------------------------------------------------------------
// The path, "imppath" and the status texts.

TEST(ImportPath, RemembersTheLogsDirectory) {
    struct Case {
        const char* name;
        std::string file;   // created in the working folder
        bool fullPath;      // the path names the working folder too
        std::string stored; // "imppath" afterwards; empty: the folder's path with "/"
    };
    const std::vector<Case> cases = {
        {.name = "full path", .file = "game.log", .fullPath = true, .stored = ""},
        {.name = "backslashes", .file = "c:\\logs\\game.log", .fullPath = false, .stored = "c:\\logs\\"},
        {.name = "bare name", .file = "game.log", .fullPath = false, .stored = "c:\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        f.td.write(c.file, logOf({ring("amulet")}));
        const std::string path = c.fullPath ? f.td.file(c.file) : c.file;
        auto result = ImportLog(f.td.ws(), kBase, path);
        EXPECT_EQ(result.outcome.kind, Outcome::Kind::Done);
        EXPECT_EQ(result.added, 1u);
        EXPECT_EQ(ReadOption(f.td.ws(), "imppath"), c.stored.empty() ? f.td.path() + "/" : c.stored);
    }
}

TEST(ImportPath, StoredEvenWhenNothingIsAdded) {
    Folder f;
    auto result = f.import(logOf({firstLines(ring(), 5)}));
    EXPECT_EQ(result.added, 0u);
    EXPECT_EQ(ReadOption(f.td.ws(), "imppath"), f.td.path() + "/");
}

TEST(ImportPath, NoSuchFile) {
    for (const char* name : {"missing.log", "logs", ""}) {
        SCOPED_TRACE(name);
        Folder f("00000", crlf(rec(ring())));
        std::filesystem::create_directory(f.td.file("logs"));
        const std::string options = f.td.read("base.opt");
        auto result = ImportLog(f.td.ws(), kBase, *name ? f.td.file(name) : std::string());
        EXPECT_EQ(result.outcome.kind, Outcome::Kind::Refused);
        EXPECT_EQ(result.status(), W("Такого файла не существует!").view());
        EXPECT_EQ(result.countStatus, "");
        EXPECT_EQ(result.added, 0u);
        EXPECT_EQ(f.td.read("base.opt"), options);
        EXPECT_EQ(f.base(), crlf(rec(ring())));
    }
}

TEST(ImportStatus, TextsOfACompletedImport) {
    Folder f("00000", crlf(rec(ring("amulet"))));
    auto result = f.import(logOf({ring(), firstLines(ring("x"), 5), ring("amulet"), ring("bracer")}));
    EXPECT_EQ(result.outcome.kind, Outcome::Kind::Done);
    EXPECT_EQ(result.added, 2u);
    EXPECT_EQ(result.status(), doneText(2));
    EXPECT_EQ(result.countStatus, countText(3));
}

TEST(ImportStatus, EmptyLogAndMissingBase) {
    Folder f("00000", crlf(rec(ring())));
    auto result = f.import("");
    EXPECT_EQ(result.status(), doneText(0));
    EXPECT_EQ(result.countStatus, countText(1));

    // A log with nothing new for a base that does not exist is no failure; the base is made.
    Folder g;
    std::filesystem::remove(g.td.file(kBase));
    result = g.import(logOf({firstLines(ring(), 5)}));
    EXPECT_EQ(result.outcome.kind, Outcome::Kind::Done);
    EXPECT_EQ(result.status(), doneText(0));
    EXPECT_EQ(g.td.read(kBase), "");
}

TEST(ImportStatus, FirstImportInANewFolderMakesTheBase) {
    // A new player's folder: base.opt says "defbase = master.db", but no base exists yet.
    TempDir td;
    td.write("base.opt", crlf({"imppath = c:\\", "defbase = master.db", "clearlines = 0"}));
    td.write("game.log", logOf({ring(), ring("amulet")}));
    auto result = ImportLog(td.ws(), kBase, "game.log");
    EXPECT_EQ(result.outcome.kind, Outcome::Kind::Done);
    EXPECT_EQ(result.notice, W("Создана новая база master.db.").view());
    EXPECT_TRUE(result.baseCreated);
    EXPECT_EQ(result.status(), doneText(2));
    EXPECT_EQ(result.countStatus, countText(2));
    EXPECT_EQ(td.read(kBase), crlf(cat({rec(ring()), rec(ring("amulet"))})));
    // It gets the flags a new base gets at start-up.
    EXPECT_EQ(ReadOption(td.ws(), kBase), "00000");

    // An existing base is not announced.
    result = ImportLog(td.ws(), kBase, "game.log");
    EXPECT_EQ(result.notice, "");
    EXPECT_FALSE(result.baseCreated);
}

TEST(ImportStatus, NamesThatLeaveTheFolderAreRefused) {
    for (const std::string name : {"../master.db", "/tmp/master.db", "sub\\master.db", "..", "."}) {
        SCOPED_TRACE(name);
        Folder f;
        auto result = ImportLog(f.td.ws(), name, "game.log");
        EXPECT_EQ(result.outcome.kind, Outcome::Kind::BadInput);
        EXPECT_EQ(result.added, 0u);
    }
}

// ---------------------------------------------------------------------------------------------
// A base that cannot be written.

TEST(ImportFailure, AMissingBaseThatCannotBeMadeFails) {
    Folder f;
    std::filesystem::remove(f.td.file(kBase));
    f.td.write("game.log", logOf({ring()}));
    FailingFileSystem failing(1);
    {
        FileSystemGuard guard(&failing);
        auto result = ImportLog(f.td.ws(), kBase, "game.log");
        EXPECT_EQ(result.outcome.kind, Outcome::Kind::WriteFailed);
        EXPECT_EQ(result.added, 0u);
        EXPECT_EQ(result.status(), W("Ошибка записи в базу master.db. Добавлено предметов: 0").view());
        EXPECT_FALSE(result.notice.empty());
    }
    EXPECT_FALSE(f.td.exists(kBase));
}

TEST(ImportFailure, FailedWriteLeavesTheBaseAsItWasAndSaysSo) {
    // Appended records go out together in large writes of whole records: when a write fails, what
    // it took of them is cut off again and none of them counts.
    Folder f("00000", crlf(rec(ring("amulet"))));
    f.td.write("game.log", logOf({ring(), ring("bracer"), ring("belt")}));
    // With a bare log name "imppath" is not written: the changing calls are the opening of the
    // base, the making of "backups" and of its folder for the base, the opening, write, flush,
    // closing and renaming of the kept state's description, the opening, write, flush and closing
    // of the journal; call 13 is the write to the base.
    FailingFileSystem failing(13);
    {
        FileSystemGuard guard(&failing);
        auto result = ImportLog(f.td.ws(), kBase, "game.log");
        EXPECT_EQ(result.outcome.kind, Outcome::Kind::WriteFailed);
        EXPECT_EQ(result.added, 0u);
        EXPECT_EQ(result.status(), W("Ошибка записи в базу master.db. Добавлено предметов: 0").view());
        EXPECT_EQ(result.countStatus, countText(1));
    }
    EXPECT_TRUE(failing.failed());
    EXPECT_EQ(failing.failedPath(), f.td.file(kBase));
    EXPECT_EQ(f.base(), crlf(rec(ring("amulet"))));
}

// Whichever changing call fails, the base holds whole records only, the count says how many were
// written, and the options file is either old or new.
TEST(ImportFailure, AnyFailingCallLeavesWholeRecords) {
    const std::vector<Lines> items = {ring(), ring("bracer"), ring("belt")};
    const std::string log = logOf(items);
    const std::string start = crlf(rec(ring("amulet")));

    FailingFileSystem counting(0);
    {
        Folder f("00000", start);
        f.td.write("game.log", log);
        FileSystemGuard guard(&counting);
        ImportLog(f.td.ws(), kBase, f.td.file("game.log"));
    }
    ASSERT_GT(counting.calls(), 5);

    for (int k = 1; k <= counting.calls(); ++k) {
        for (bool sticky : {false, true}) {
            SCOPED_TRACE("failing call " + std::to_string(k) + (sticky ? " and all after it" : ""));
            Folder f("00000", start);
            f.td.write("game.log", log);
            const std::string oldOptions = f.td.read("base.opt");
            FailingFileSystem failing(k, sticky);
            ImportResult result;
            {
                FileSystemGuard guard(&failing);
                result = ImportLog(f.td.ws(), kBase, f.td.file("game.log"));
            }
            ASSERT_LE(result.added, items.size());
            std::string expected = start;
            for (std::size_t i = 0; i < result.added; ++i)
                expected += crlf(rec(items[i]));
            EXPECT_EQ(f.base(), expected);
            EXPECT_EQ(result.countStatus, countText(1 + static_cast<int>(result.added)));
            if (result.outcome.kind == Outcome::Kind::Done) {
                EXPECT_EQ(result.added, items.size());
                EXPECT_EQ(result.status(), doneText(3));
            } else {
                EXPECT_EQ(result.outcome.kind, Outcome::Kind::WriteFailed);
                // A failure in the folder of kept states names that folder, not the base.
                EXPECT_TRUE(toldFailureFits(failing, kBase, result.status(),
                                            W("Ошибка записи в базу master.db. Добавлено предметов: ").str() +
                                                std::to_string(result.added)))
                    << result.status();
            }
            const std::string newOptions = crlf({"imppath = " + f.td.path() + "/ ", "defbase = master.db",
                                                 kBase + " = 00000", "clearlines = 0"});
            const std::string options = f.td.read("base.opt");
            EXPECT_TRUE(options == oldOptions || options == newOptions) << options;
            // A file system on which every later call fails cannot even remove the scratch file.
            if (!sticky) {
                EXPECT_FALSE(f.td.exists("temp.opt"));
            }
        }
    }
}

} // namespace

namespace {

// A log several times the size of the reader's buffer, with blocks cut by its ends and the game's
// LF CR line ends, imports every block once.
TEST(ImportLarge, LogLargerThanTheReadBuffer) {
    std::vector<Lines> blocks;
    std::string log, base;
    for (int i = 0; i < 12000; ++i) {
        Lines b = ring("ring " + std::to_string(i));
        for (const auto& l : cat({{kPrompt, ""}, b, {""}}))
            log += l + "\n\r";
        if (i % 3 == 0)
            for (const auto& l : cat({b, {""}}))
                log += l + "\n\r"; // seen twice
        base += crlf(rec(b));
    }
    ASSERT_GT(log.size(), 3u << 20);
    Folder f;
    auto result = f.import(log);
    EXPECT_EQ(result.added, 12000u);
    EXPECT_EQ(f.base(), base);
}

} // namespace

namespace {

// Lines after the last marker of a base (a hand-edited base, one that ends with an empty line)
// are a record of their own for every reader; an appended item must not become part of it.
TEST(ImportAppend, BaseWhoseLastRecordLacksItsMarker) {
    struct Case {
        const char* name;
        std::string base;
    };
    const std::vector<Case> cases = {
        {"record without its marker", crlf(cat({rec(ring("amulet")), ring("belt")}))},
        {"record without its marker and line end",
         [] {
             std::string s = crlf(cat({rec(ring("amulet")), ring("belt")}));
             return s.substr(0, s.size() - 2);
         }()},
        {"empty line after the last marker", crlf(cat({rec(ring("amulet")), {""}}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f("00000", c.base);
        const std::string log = logOf({ring("bracer")});
        EXPECT_EQ(f.import(log).added, 1u);
        const std::string after = f.base();
        const std::string tail = "<<--VORN-->>\r\n" + crlf(rec(ring("bracer")));
        ASSERT_GE(after.size(), tail.size());
        EXPECT_EQ(after.substr(after.size() - tail.size()), tail);
        EXPECT_EQ(after.substr(0, c.base.size()), c.base);
        // The item is known by its own first line from now on.
        EXPECT_EQ(f.import(log).added, 0u);
        EXPECT_EQ(f.base(), after);
    }
}

} // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// A log imported while the game client still writes it leaves the last item cut; the whole
// identification read later completes that record in place.

std::string completedText(int completed) {
    return completed > 0 ? W("Дополнено описаний: ").str() + std::to_string(completed) : std::string();
}

// Lines joined with LF after each, as an editor on another system may leave a base.
std::string lf(const Lines& lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

TEST(ImportCompletion, RecordsThatALongerBlockCompletes) {
    const Lines r = ring(), amulet = ring("amulet"), bracer = ring("bracer"), belt = ring("belt");
    const Lines runic = with(r, 3, W("Особые свойства: рунное").str());
    const std::string rent = W("Вы не сможете хранить эту вещь.").str();
    const std::string comment = W("(мое кольцо)").str();
    struct Case {
        const char* name;
        std::string flags;
        std::string base;
        std::vector<Lines> log;
        std::string after;
        int added;
        int completed;
        int records;
    };
    const std::vector<Case> cases = {
        {"half-written record", "00000", crlf(rec(firstLines(r, 4))), {r}, crlf(rec(r)), 0, 1, 1},
        {"only the first line stored", "00000", crlf(rec(firstLines(r, 1))), {r}, crlf(rec(r)), 0, 1, 1},
        {"two records completed",
         "00000",
         crlf(cat({rec(firstLines(r, 4)), rec(firstLines(amulet, 3))})),
         {amulet, r},
         crlf(cat({rec(r), rec(amulet)})),
         0,
         2,
         2},
        // The comment line is no line of the block: the record stays as the player left it.
        {"record with a comment line",
         "00000",
         crlf(rec(cat({firstLines(r, 4), {comment}}))),
         {r},
         crlf(rec(cat({firstLines(r, 4), {comment}}))),
         0,
         0,
         1},
        {"record with the block's lines and a comment",
         "00000",
         crlf(rec(cat({r, {comment}}))),
         {r},
         crlf(rec(cat({r, {comment}}))),
         0,
         0,
         1},
        // Shorter than the block, so looked at, but its last line was cut mid-line.
        {"last line cut mid-line",
         "00000",
         crlf(rec(with(firstLines(r, 4), 4, W("Вес: 1, сто").str()))),
         {r},
         crlf(rec(with(firstLines(r, 4), 4, W("Вес: 1, сто").str()))),
         0,
         0,
         1},
        {"first of two records with the line",
         "00000",
         crlf(cat({rec(firstLines(r, 4)), rec(amulet), rec(firstLines(r, 3))})),
         {r},
         crlf(cat({rec(r), rec(amulet), rec(firstLines(r, 3))})),
         0,
         1,
         3},
        // The first record is whole: the later cut one is not considered.
        {"later record with the line is cut",
         "00000",
         crlf(cat({rec(r), rec(firstLines(r, 4))})),
         {r},
         crlf(cat({rec(r), rec(firstLines(r, 4))})),
         0,
         0,
         2},
        {"the same block again", "00000", crlf(rec(r)), {r}, crlf(rec(r)), 0, 0, 1},
        {"new records and a completion",
         "00000",
         crlf(cat({rec(firstLines(r, 4)), rec(amulet)})),
         {bracer, r, belt},
         crlf(cat({rec(r), rec(amulet), rec(bracer), rec(belt)})),
         2,
         1,
         4},
        // The block is compared as it would be written, without its last line beginning with "Вы".
        {"block with a last line that is not kept",
         "00000",
         crlf(rec(firstLines(r, 6))),
         {cat({r, {rent}})},
         crlf(rec(r)),
         0,
         1,
         1},
        {"only a last line that is not kept is more",
         "00000",
         crlf(rec(r)),
         {cat({r, {rent}})},
         crlf(rec(r)),
         0,
         0,
         1},
        {"dropped block completes nothing",
         "00000",
         crlf(rec(firstLines(runic, 4))),
         {runic},
         crlf(rec(firstLines(runic, 4))),
         0,
         0,
         1},
        {"kept block completes",
         "11111",
         crlf(rec(firstLines(runic, 4))),
         {runic},
         crlf(rec(runic)),
         0,
         1,
         1},
        // The longest copy of the log wins, wherever it stands.
        {"longest of several copies",
         "00000",
         crlf(rec(firstLines(r, 3))),
         {firstLines(r, 4), r, firstLines(r, 6)},
         crlf(rec(r)),
         0,
         1,
         1},
        // What the completion does not change is written back: an empty record, and lines after
        // the last marker.
        {"empty record and an unterminated tail",
         "00000",
         crlf(cat({{"<<--VORN-->>"}, rec(firstLines(r, 4)), rec(amulet), {"hand-typed line"}})),
         {r},
         crlf(cat({{"<<--VORN-->>"}, rec(r), rec(amulet), {"hand-typed line"}})),
         0,
         1,
         3},
        // Shorter than the block by its line ends alone: looked at, not completed, and the base is
        // not rewritten.
        {"record with LF line ends", "00000", lf(rec(r)), {r}, lf(rec(r)), 0, 0, 1},
        // The stored lines keep their bytes, line ends included; the lines added end in CR LF.
        {"LF line ends and a cut record",
         "00000",
         lf(cat({rec(firstLines(r, 4)), rec(amulet)})),
         {r},
         lf(firstLines(r, 4)) + crlf(Lines(r.begin() + 4, r.end())) +
             lf(cat({{"<<--VORN-->>"}, rec(amulet)})),
         0,
         1,
         2},
        // The wrong-line removal took the prompt that the client logged after the identification
        // off the record: the block with it completes nothing.
        {"record whose prompt the wrong-line removal took off",
         "00000",
         crlf(rec(r)),
         {cat({r, {kPrompt}})},
         crlf(rec(r)),
         0,
         0,
         1},
        {"missing lines of wrong lines only",
         "00000",
         crlf(rec(firstLines(r, 6))),
         {cat({firstLines(r, 6), {kPrompt, W("Вы видите кольцо.").str()}})},
         crlf(rec(firstLines(r, 6))),
         0,
         0,
         1},
        // The missing lines up to the last one the wrong-line removal keeps are added; the prompt
        // after them is not.
        {"missing lines followed by a prompt",
         "00000",
         crlf(rec(firstLines(r, 4))),
         {cat({r, {kPrompt}})},
         crlf(rec(r)),
         0,
         1,
         1},
        {"missing lines with a prompt among them",
         "00000",
         crlf(rec(firstLines(r, 4))),
         {cat({firstLines(r, 6), {kPrompt}, Lines(r.begin() + 6, r.end()), {kPrompt}})},
         crlf(rec(cat({firstLines(r, 6), {kPrompt}, Lines(r.begin() + 6, r.end())}))),
         0,
         1,
         1},
        // A line longer than a line string (typed by hand, or by an older program) keeps all its
        // bytes, in the completed record and in the others.
        {"stored lines longer than 255 bytes",
         "00000",
         crlf(cat({rec(with(firstLines(r, 4), 2, r[1] + std::string(300, 'x'))),
                   rec(cat({amulet, {"(" + std::string(400, 'y') + ")"}}))})),
         {with(r, 2, r[1] + std::string(300, 'x'))},
         crlf(cat({rec(with(r, 2, r[1] + std::string(300, 'x'))),
                   rec(cat({amulet, {"(" + std::string(400, 'y') + ")"}}))})),
         0,
         1,
         2},
        // No marker closes it, so it may be cut anywhere.
        {"unterminated record",
         "00000",
         crlf(cat({rec(amulet), firstLines(r, 4)})),
         {r},
         crlf(cat({rec(amulet), firstLines(r, 4)})),
         0,
         0,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f(c.flags, c.base);
        auto result = f.import(logOf(c.log));
        EXPECT_EQ(result.outcome.kind, Outcome::Kind::Done);
        EXPECT_EQ(f.base(), c.after);
        EXPECT_EQ(result.added, static_cast<std::uint64_t>(c.added));
        EXPECT_EQ(result.completed, static_cast<std::uint64_t>(c.completed));
        EXPECT_EQ(result.status(), doneText(c.added));
        EXPECT_EQ(result.completedStatus(), completedText(c.completed));
        EXPECT_EQ(result.countStatus, countText(c.records));
        EXPECT_FALSE(f.td.exists("imptemp"));
    }
}

TEST(ImportCompletion, SecondImportOfTheWholeLogCompletesNothing) {
    // The first import reads the log while the client is in the middle of the last item.
    const Lines r = ring();
    const std::string whole = logOf({ring("amulet"), r});
    const std::string cut =
        whole.substr(0, whole.find(crlf(firstLines(r, 4))) + crlf(firstLines(r, 4)).size());
    Folder f;
    auto first = f.import(cut);
    EXPECT_EQ(first.added, 2u);
    EXPECT_EQ(f.base(), crlf(cat({rec(ring("amulet")), rec(firstLines(r, 4))})));

    auto second = f.import(whole);
    EXPECT_EQ(second.added, 0u);
    EXPECT_EQ(second.completedStatus(), completedText(1));
    EXPECT_EQ(f.base(), crlf(cat({rec(ring("amulet")), rec(r)})));

    auto third = f.import(whole);
    EXPECT_EQ(third.completed, 0u);
    EXPECT_EQ(third.completedStatus(), "");
    EXPECT_EQ(f.base(), crlf(cat({rec(ring("amulet")), rec(r)})));
}

// The rewrite comes after the appends: whichever of its calls fails, the base holds its old
// records and the appended ones, and the failure is told; no scratch file is left.
TEST(ImportCompletion, FailedRewriteKeepsTheBaseAndTheAppends) {
    const std::string start = crlf(cat({rec(firstLines(ring(), 4)), rec(ring("amulet"))}));
    const std::string log = logOf({ring("bracer"), ring()});
    const std::string appended = start + crlf(rec(ring("bracer")));
    const std::string completed = crlf(cat({rec(ring()), rec(ring("amulet")), rec(ring("bracer"))}));

    FailingFileSystem counting(0);
    {
        Folder f("00000", start);
        f.td.write("game.log", log);
        FileSystemGuard guard(&counting);
        auto result = ImportLog(f.td.ws(), kBase, "game.log");
        ASSERT_EQ(result.completed, 1u);
        ASSERT_EQ(f.base(), completed);
    }
    // With a bare log name no option is written. The last changing call is the rename that puts
    // the scratch file in place; the rewrite's calls before it are the creation, write, flush and
    // closing of the scratch file.
    const int rename = counting.calls();
    ASSERT_GT(rename, 5);
    for (int k = rename - 4; k <= rename; ++k) {
        SCOPED_TRACE("failing call " + std::to_string(k));
        Folder f("00000", start);
        f.td.write("game.log", log);
        FailingFileSystem failing(k);
        ImportResult result;
        {
            FileSystemGuard guard(&failing);
            result = ImportLog(f.td.ws(), kBase, "game.log");
        }
        EXPECT_TRUE(failing.failed());
        EXPECT_EQ(result.outcome.kind, Outcome::Kind::WriteFailed);
        EXPECT_TRUE(result.completionFailed);
        EXPECT_EQ(result.added, 1u);
        EXPECT_EQ(result.completed, 0u);
        EXPECT_EQ(result.status(), doneText(1));
        const std::string kept = keptStateFailureText(failing.failedPath(), kBase);
        EXPECT_EQ(result.completedStatus(),
                  !kept.empty()
                      ? kept
                      : W("Не удалось записать базу master.db. База осталась без изменений.").str());
        EXPECT_EQ(result.countStatus, countText(3));
        EXPECT_EQ(f.base(), appended);
        EXPECT_FALSE(f.td.exists("imptemp"));
    }
}

// Whichever changing call fails, once or from then on: the base is the completed one and the
// import says so, or it is the old base with whole appended records and a failure is told.
TEST(ImportCompletion, AnyFailingCallLeavesTheOldOrTheCompletedBase) {
    const std::string start = crlf(cat({rec(firstLines(ring(), 4)), rec(ring("amulet"))}));
    const std::vector<Lines> items = {ring("bracer"), ring(), ring("belt")};
    const std::string log = logOf(items);
    const std::string completed =
        crlf(cat({rec(ring()), rec(ring("amulet")), rec(ring("bracer")), rec(ring("belt"))}));

    FailingFileSystem counting(0);
    {
        Folder f("00000", start);
        f.td.write("game.log", log);
        FileSystemGuard guard(&counting);
        ASSERT_EQ(ImportLog(f.td.ws(), kBase, "game.log").completed, 1u);
    }
    for (int k = 1; k <= counting.calls(); ++k) {
        for (bool sticky : {false, true}) {
            SCOPED_TRACE("failing call " + std::to_string(k) + (sticky ? " and all after it" : ""));
            Folder f("00000", start);
            f.td.write("game.log", log);
            FailingFileSystem failing(k, sticky);
            ImportResult result;
            {
                FileSystemGuard guard(&failing);
                result = ImportLog(f.td.ws(), kBase, "game.log");
            }
            if (result.outcome.kind == Outcome::Kind::Done) {
                EXPECT_EQ(f.base(), completed);
                EXPECT_EQ(result.completedStatus(), completedText(1));
                continue;
            }
            EXPECT_EQ(result.outcome.kind, Outcome::Kind::WriteFailed);
            EXPECT_EQ(result.completed, 0u);
            std::string expected = start + crlf(rec(ring("bracer")));
            if (result.added == 2) expected += crlf(rec(ring("belt")));
            EXPECT_EQ(f.base(), result.added == 0 ? start : expected);
            // A failed append stops the import before the completion; a failed completion is told
            // on its own line, the appends being done.
            // A failure in the folder of kept states names that folder, not the base.
            if (result.completionFailed) {
                EXPECT_EQ(result.added, 2u);
                EXPECT_TRUE(toldFailureFits(
                    failing, kBase, result.completedStatus(),
                    W("Не удалось записать базу master.db. База осталась без изменений.").str()))
                    << result.completedStatus();
            } else {
                EXPECT_EQ(result.completedStatus(), "");
                EXPECT_TRUE(toldFailureFits(failing, kBase, result.status(),
                                            W("Ошибка записи в базу master.db. Добавлено предметов: ").str() +
                                                std::to_string(result.added)))
                    << result.status();
            }
            EXPECT_EQ(result.countStatus, countText(2 + static_cast<int>(result.added)));
            if (!sticky) {
                EXPECT_FALSE(f.td.exists("imptemp"));
            }
        }
    }
}

// A base that cannot be read whole (text hidden behind an end-of-file mark) is never rewritten.
TEST(ImportCompletion, BaseNotReadWholeIsNotRewritten) {
    const std::string base = crlf(rec(firstLines(ring(), 4))) + "\x1a" + "\r\n" + crlf(rec(ring("amulet")));
    Folder f("00000", base);
    auto result = f.import(logOf({ring()}));
    EXPECT_EQ(result.completed, 0u);
    EXPECT_EQ(result.completedStatus(), "");
    EXPECT_EQ(f.base(), base);
}

} // namespace

TEST(ImportCompletion, AUtf8BaseStaysUtf8) {
    // An editor saved the base as UTF-8 with a byte-order mark; a record stored cut is completed
    // and the base must come back in UTF-8, mark and all, not in Windows-1251.
    auto utf8 = [](const Lines& lines) {
        std::string out;
        for (const auto& l : lines)
            out += cp1251ToUtf8(l) + "\r\n";
        return out;
    };
    // A comment holds a character that Windows-1251 lacks: it stays as the editor saved it.
    const std::string smiling = "\xEF\xBB\xBF" + utf8(cat({firstLines(ring(), 4), {"<<--VORN-->>"}})) +
                                utf8(ring("amulet")) + "(мое \xE2\x98\xBA)\r\n<<--VORN-->>\r\n";
    Folder f("00000", smiling);
    const auto result = f.import(logOf({ring()}));
    EXPECT_EQ(result.completed, 1u);
    EXPECT_EQ(f.base(), "\xEF\xBB\xBF" + utf8(cat({ring(), {"<<--VORN-->>"}})) + utf8(ring("amulet")) +
                            "(мое \xE2\x98\xBA)\r\n<<--VORN-->>\r\n");
}
