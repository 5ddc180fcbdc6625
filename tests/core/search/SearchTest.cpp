// SPDX-License-Identifier: GPL-3.0-or-later
// The search: the query built from the controls' texts and the five record filters.
#include "core/search/Search.h"
#include "core/texts/Texts.h"

#include "core/scan/ByteScan.h"
#include "core/search/Tables.h"
#include "core/storage/Base.h"
#include "core/storage/FileSystem.h"
#include "core/text/Cp1251.h"
#include "support/FailingFileSystem.h"
#include "support/RecordLines.h"
#include "support/TempDir.h"
#include "support/ThrowingFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace zd;
using namespace zd::test;
using Lines = std::vector<std::string>;

// Copies each string view into an owned string, so a braced list of texts becomes a Lines value
// that compares directly with the lines of a record the search hands back.
Lines L(std::initializer_list<std::string_view> lines) {
    return Lines(lines.begin(), lines.end());
}

const Lines kRing =
    L({W("Предмет 'ring silver кольцо серебрЯное'"), W(" это броня, эту вещь можно одеть на палец."),
       W("Особые свойства: нельзя_плохим"), W("Вес: 1, стоимость: 250, уровень: 12."), W("Прочность: 40."),
       W("ИзменЯет проворность на 1."), W("ИзменЯет хитролл на 2."), W("Дает сопротивлЯемость к огню")});
const Lines kHelm =
    L({W("Предмет 'helm шлем стальной'"), W(" это броня, эту вещь можно одеть на голову."),
       W("Особые свойства: нет"), W("Вес: 5, стоимость: 300, уровень: 7."), W("Прочность: 60."),
       W("ИзменЯет силу на 2."), W("ИзменЯет магию на 10."), W("ИзменЯет армор класс на -3.")});
// Plate fixture: level 20, type "тело". Its last line is a thickness line whose mask "*:*:::::"
// matches boxes one and three ticked.
const Lines kPlate =
    L({W("Предмет 'plate mail латы'"), W(" это броня, эту вещь можно одеть на тело."),
       W("Особые свойства: нет"), W("Вес: 20, стоимость: 900, уровень: 20."), W("Прочность: 80."),
       W("ИзменЯет армор класс на -10."), W("Толщина этой вещи ->*:*:::::")});
// Amulet fixture: level 30, so the range 5 to 25 drops it. "Это артефакт!" stands in its fifth
// line, which the limit type looks for from line four.
const Lines kAmulet =
    L({W("Предмет 'amulet амулет древний'"), W(" это броня, эту вещь можно одеть на шею."),
       W("Особые свойства: нет"), W("Вес: 1, стоимость: 5000, уровень: 30."), W("Это артефакт!")});

// One search run: the result with its outcome and count, plus every record handed to the callback,
// each kept as its lines in the order they were handed over.
struct Found {
    SearchResult result;
    std::vector<Lines> records;
    // The first line of each found record, in order. An empty record gives an empty string, so the
    // list keeps one entry per record.
    Lines names() const {
        Lines out;
        for (const auto& r : records)
            out.push_back(r.empty() ? std::string() : r[0]);
        return out;
    }
};

// Runs the search on master.db in the directory's workspace. Records are collected in callback
// order, so comparisons also check the order of the records.
Found search(const TempDir& td, const SearchInput& input) {
    Found f;
    f.result =
        RunSearch(td.ws(), "master.db", input, [&](const Record& r) { f.records.push_back(toVector(r)); });
    return f;
}

// A temporary directory whose master.db is written once with the given bytes. run may be called
// any number of times with different inputs over the same base.
struct Folder {
    TempDir td;
    explicit Folder(const std::string& base) { td.write("master.db", base); }
    Found run(const SearchInput& input) const { return search(td, input); }
};

// The status text expected after a search that found n records. kNothing below is the text
// expected when none were found.
std::string foundText(int n) {
    return W("Поиск завершен. Найдено предметов: ").str() + std::to_string(n);
}
const std::string kNothing = W("Поиск завершен. Совпадений нет").str();

// ---------------------------------------------------------------------------------------------
// The parameter field cut into phrases.

TEST(SearchPhrases, SplitAtAQuoteFollowedByABlank) {
    // name labels the trace, text is the raw parameter field, and phrases is the expected cut.
    struct Case {
        const char* name;
        std::string text;
        Lines phrases;
    };
    // The cases show the rules of the cut. A quote followed by a blank ends a phrase, and that
    // blank begins the next one, hence " магию". A quote before a letter is dropped. A small я
    // becomes Я. Blanks only give no phrase, while two bare quotes give one empty phrase.
    const std::vector<Case> cases = {
        {"two chosen parameters", W("\"силу\" \"магию\"").str(), L({W("силу"), W(" магию")})},
        {"unquoted words stay one phrase", W("силу магию").str(), L({W("силу магию")})},
        {"blanks around and between", W("  \"силу\"    \"магию\"  ").str(), L({W("силу"), W(" магию")})},
        {"quote and blank at the start", W("\" силу\"").str(), L({"", W(" силу")})},
        {"quotes without a blank between", W("\"силу\"\"магию\"").str(), L({W("силумагию")})},
        {"closing quote without an opening one", W("силу\" магию").str(), L({W("силу"), W(" магию")})},
        {"quote before a letter is dropped", W("си\"лу магию").str(), L({W("силу магию")})},
        {"key with a blank inside", W("\"армор класс\" \"save vs rod\"").str(),
         L({W("армор класс"), " save vs rod"})},
        {"small я typed", W("\"силя\"").str(), L({W("силЯ")})},
        {"only quotes", "\"\"", L({""})},
        {"empty", "", {}},
        {"blanks only", "   ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitPhrases(c.text), c.phrases);
    }
}

// The field is cut at 255 bytes before it is split. The limit falls inside the second quoted word.
TEST(SearchPhrases, OnlyTheFirst255BytesOfTheField) {
    // The 250 a's and the blank make 251 bytes, and the quote makes 252. "bcd" fills bytes 253 to
    // 255, so the closing quote is lost and the dropped opening quote leaves "aaa… bcd" as one
    // phrase.
    const std::string text = std::string(250, 'a') + " \"bcdefgh\"";
    EXPECT_EQ(splitPhrases(text), Lines({std::string(250, 'a') + " bcd"}));
}

TEST(SearchPhrases, FindEachPhraseInSomeLineFromTheThird) {
    const Lines split = L({W("Предмет 'helm шлем'"), W(" это броня."), W("ИзменЯет силу на 2."),
                           W("Прочность: 10."), W("ИзменЯет магию на 5.")});
    // Both words stand from the third line on, yet the chosen pair does not find this record.
    const Lines magicAtLineStart = L(
        {W("Предмет 'staff посох'"), W(" это посох."), W("ИзменЯет силу на 1."), W("магию восстанавливает")});
    const Lines inLineTwo = L({W("Предмет 'cap шапка'"), W(" ИзменЯет силу и магию"), W("Прочность: 10.")});
    const Lines twoLines = L({W("Предмет 'силу магию'"), W(" силу магию")});
    Folder f(baseOf({split, magicAtLineStart, inLineTwo, twoLines, kHelm}));

    struct Case {
        const char* name;
        std::string params;
        Lines found;
    };
    // The field is built the way two chosen list entries, 0 and 8, would build it. The cases
    // expect it to behave like the quoted pair of "силу" and "магию".
    const std::string chosen = statlistChange(statlistChange("", 0), 8);
    // A phrase must stand as one run of bytes: "силу на 2" matches, but "силу 2" skips the "на"
    // between the words and so matches nothing.
    const std::vector<Case> cases = {
        {"chosen силу and магию", chosen, {split[0], kHelm[0]}},
        {"words standing together", W("силу на 2").str(), {split[0], kHelm[0]}},
        {"words not standing together", W("силу 2").str(), {}},
        {"quote and blank at the start", W("\" силу\"").str(), {}},
        {"phrase only in line one", W("\"шапка\"").str(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SearchInput in;
        in.params = c.params;
        EXPECT_EQ(f.run(in).names(), c.found);
    }
}

// ---------------------------------------------------------------------------------------------
// Keywords in line 1.

TEST(SearchKeywords, AllWordsInTheFirstLine) {
    // Keywords are matched only against each record's first line. A record passes when every
    // blank-separated word occurs in that line as a substring.
    Folder f(baseOf({kRing, kHelm, kPlate, kAmulet}));
    struct Case {
        const char* name;
        std::string keywords;
        Lines found;
    };
    // "m" matches inside helm, plate mail and amulet. No keywords means no filter. The eleven-word
    // cases show that a word past the tenth still has to be present.
    const std::vector<Case> cases = {
        {"one word", W("кольцо").str(), {kRing[0]}},
        {"letter case counts", W("Кольцо").str(), {}},
        {"small я typed for the game's Я", W("серебряное").str(), {kRing[0]}},
        {"several blanks between words", W("  ring    кольцо ").str(), {kRing[0]}},
        {"order does not matter", W("кольцо ring").str(), {kRing[0]}},
        {"all words must be there", W("ring шлем").str(), {}},
        {"word only in a later line", W("палец").str(), {}},
        {"part of a word", "m", {kHelm[0], kPlate[0], kAmulet[0]}},
        {"no keywords", "", {kRing[0], kHelm[0], kPlate[0], kAmulet[0]}},
        {"eleven words",
         W("ring silver кольцо серебрЯное ring silver кольцо ring silver кольцо серебрЯное").str(),
         {kRing[0]}},
        {"eleventh word missing",
         W("ring silver кольцо серебрЯное ring silver кольцо ring silver кольцо шлем").str(),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SearchInput in;
        in.keywords = c.keywords;
        EXPECT_EQ(f.run(in).names(), c.found);
    }
}

// A client that doubles the telnet byte 0xFF logs the game's "я" as it is, where the game's own
// text has "Я": the typed word finds both, in keywords and in phrases.
TEST(SearchKeywords, SmallAndCapitalYaAreOneLetter) {
    // The plain record writes a small "я" in "копья" and in "Изменяет", the game record a capital
    // "Я". The other record has no "копь" form with я at all.
    const Lines plain = L({W("Предмет 'spear копья длинного'"), W(" это оружие."), W("Изменяет силу на 2.")});
    const Lines game = L({W("Предмет 'spear копьЯ короткого'"), W(" это оружие."), W("ИзменЯет силу на 2.")});
    const Lines other = L({W("Предмет 'spear копье'"), W(" это оружие."), W("ИзменЯет магию на 2.")});
    Folder f(baseOf({plain, game, other}));
    struct Case {
        const char* name;
        std::string keywords, params;
        Lines found;
    };
    // Keywords and phrases treat я and Я as one letter, but other letters keep their case:
    // "изменяет" with a small и finds nothing. "ИзменЯет" matches all three records, because each
    // of them holds either spelling.
    const std::vector<Case> cases = {
        {"small я typed", W("копья").str(), "", {plain[0], game[0]}},
        {"capital Я typed", W("копьЯ").str(), "", {plain[0], game[0]}},
        {"я alone", W("я").str(), "", {plain[0], game[0]}},
        {"the other words still count", W("копья длинного").str(), "", {plain[0]}},
        {"letter case still counts", "", W("изменяет силу").str(), {}},
        {"a phrase with я as the game writes it", "", W("Изменяет силу").str(), {plain[0], game[0]}},
        {"a phrase with Я", "", W("ИзменЯет").str(), {plain[0], game[0], other[0]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SearchInput in;
        in.keywords = c.keywords;
        in.params = c.params;
        EXPECT_EQ(f.run(in).names(), c.found);
    }
}

// ---------------------------------------------------------------------------------------------
// The level filter.

TEST(SearchLevels, LevelTextBeforeTheLastCharacter) {
    // An empty levelLine builds the record without a level line. min and max are the texts typed
    // into the two level fields.
    struct Case {
        const char* name;
        std::string levelLine; // empty: the record has no level line
        const char* min;
        const char* max;
        bool found;
    };
    const std::string twelve = W("Вес: 1, стоимость: 250, уровень: 12.").str();
    const std::string seven = W("Вес: 5, стоимость: 300, уровень: 7.").str();
    const std::string sevenBlank = W("Вес: 5, стоимость: 300, уровень: 7. ").str();
    const std::string range = W("Вес: 5, стоимость: 300, уровень: 12-20.").str();
    // The level is the number just before the line's last character, after a trailing blank is
    // ignored: "12." gives 12, "7. " gives 7, and "12-20." gives 20. Bounds may be written in
    // hexadecimal: "$A" to "0x0C" is 10 to 12. A record without a level line passes only while the
    // range is the whole 0 to 50, that is, while the filter is off.
    const std::vector<Case> cases = {
        {.name = "level line ending in two digits and a full stop",
         .levelLine = twelve,
         .min = "12",
         .max = "12",
         .found = true},
        {.name = "  ... above the highest level",
         .levelLine = twelve,
         .min = "0",
         .max = "11",
         .found = false},
        {.name = "  ... below the lowest level",
         .levelLine = twelve,
         .min = "13",
         .max = "50",
         .found = false},
        {.name = "level line ending in a blank, a digit and a full stop",
         .levelLine = seven,
         .min = "7",
         .max = "7",
         .found = true},
        {.name = "  ... outside", .levelLine = seven, .min = "8", .max = "50", .found = false},
        {.name = "level line with a blank after the full stop",
         .levelLine = sevenBlank,
         .min = "7",
         .max = "7",
         .found = true},
        {.name = "level range: its upper end counts",
         .levelLine = range,
         .min = "20",
         .max = "20",
         .found = true},
        {.name = "  ... not its lower end", .levelLine = range, .min = "12", .max = "19", .found = false},
        {.name = "bounds reversed", .levelLine = twelve, .min = "20", .max = "10", .found = false},
        {.name = "bounds in hexadecimal", .levelLine = twelve, .min = "$A", .max = "0x0C", .found = true},
        {.name = "negative lowest level", .levelLine = twelve, .min = "-5", .max = "12", .found = true},
        {.name = "no level line, filter off at 0 and 50",
         .levelLine = "",
         .min = "0",
         .max = "50",
         .found = true},
        {.name = "no level line, 0 and 49", .levelLine = "", .min = "0", .max = "49", .found = false},
        {.name = "no level line, 1 and 50", .levelLine = "", .min = "1", .max = "50", .found = false},
        {.name = "level 50 with 0 and 49",
         .levelLine = W("Вес: 5, стоимость: 300, уровень: 50.").str(),
         .min = "0",
         .max = "49",
         .found = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lines record = L({W("Предмет 'ring кольцо'"), W(" это броня, эту вещь можно одеть на палец.")});
        if (!c.levelLine.empty()) record.push_back(c.levelLine);
        record.push_back(W("Прочность: 40.").str());
        Folder f(baseOf({record}));
        SearchInput in;
        in.minLevel = c.min;
        in.maxLevel = c.max;
        Found found = f.run(in);
        // None of these level texts stops the search; only the count of records found differs
        // between the cases.
        EXPECT_FALSE(found.result.stopped());
        EXPECT_EQ(found.records.size(), c.found ? 1u : 0u);
    }
}

TEST(SearchLevels, OnlyTheFirstLevelLineCounts) {
    // The ring record says 12 in its first level line. A later bracketed line says 30, but only
    // the first level line counts.
    const Lines record = cat({kRing, L({W("(нашел на уровень: 30.)")})});
    Folder f(baseOf({record}));
    SearchInput in;
    in.minLevel = in.maxLevel = "30";
    EXPECT_EQ(f.run(in).records.size(), 0u);
    in.minLevel = in.maxLevel = "12";
    // When the record matches, it is handed over whole, including the appended bracketed line.
    EXPECT_EQ(f.run(in).records, std::vector<Lines>({record}));
}

// A file system that notes which files are opened for reading.
class WatchingFileSystem : public FileSystem {
public:
    // Notes only the paths opened for reading, then opens them as the plain file system would.
    // Opens in other modes go unrecorded.
    int open(const std::string& path, Open mode) override {
        if (mode == Open::Read) opened.push_back(path);
        return FileSystem::open(path, mode);
    }
    Lines opened;
};

TEST(SearchLevels, BoundThatIsNoWholeNumberStopsBeforeTheBaseIsOpened) {
    struct Case {
        const char* min;
        const char* max;
        const char* message;
    };
    // Every text that is not a plain whole number is rejected, and the message quotes it exactly.
    // That covers an empty field, a trailing blank, "1." and 3000000000, which lies above the
    // largest 32-bit signed value, 2147483647.
    const std::vector<Case> cases = {
        {"", "50", "'' is not a valid integer value"},
        {"0", "5o", "'5o' is not a valid integer value"},
        {"abc", "x", "'abc' is not a valid integer value"},
        {"0", "50 ", "'50 ' is not a valid integer value"},
        {"0", "3000000000", "'3000000000' is not a valid integer value"},
        {"1.", "50", "'1.' is not a valid integer value"},
    };
    Folder f(baseOf({kRing, kHelm}));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.min) + " / " + c.max);
        SearchInput in;
        in.minLevel = c.min;
        in.maxLevel = c.max;
        WatchingFileSystem watching;
        Found found;
        {
            // The watching file system stays in force only inside this scope, so the checks below
            // run under the usual one.
            FileSystemGuard guard(&watching);
            found = f.run(in);
        }
        // A level the player typed is bad input.
        EXPECT_EQ(found.result.outcome.kind, Outcome::Kind::BadInput);
        EXPECT_EQ(found.result.outcome.text, c.message);
        EXPECT_EQ(found.records.size(), 0u);
        // Nothing was opened for reading, so both bounds are checked before the base is touched.
        EXPECT_EQ(watching.opened, Lines());
    }
}

TEST(SearchLevels, LevelTextThatIsNoWholeNumberStopsTheSearch) {
    const Lines unknown = L({W("Предмет 'rod жезл странный'"), W(" это жезл."), W("Вес: 2, уровень: ??.")});
    Folder f(baseOf({kRing, unknown, kHelm}));
    SearchInput in;
    in.minLevel = "1";
    Found found = f.run(in);
    // A level the base holds is bad data: the search is refused, not told it was called wrongly.
    EXPECT_EQ(found.result.outcome.kind, Outcome::Kind::Refused);
    // The record before the bad one was handed over, and the one after it never was. The backslash
    // keeps the two question marks from forming a trigraph with the quote.
    EXPECT_EQ(found.result.outcome.text, "'?\?' is not a valid integer value");
    EXPECT_EQ(found.names(), Lines({kRing[0]}));

    // The level is read only from records that passed the keywords.
    in.keywords = W("шлем").str();
    // The bad record fails the keywords first, so its level is never read, and the search ends
    // normally with one find.
    found = f.run(in);
    EXPECT_FALSE(found.result.stopped());
    EXPECT_EQ(found.names(), Lines({kHelm[0]}));
    EXPECT_EQ(found.result.outcome.text, foundText(1));

    // Without the level filter the level text is never read.
    in = SearchInput();
    // The default input sets no level range, so all three records pass, the bad one included.
    EXPECT_EQ(f.run(in).records.size(), 3u);
}

// ---------------------------------------------------------------------------------------------
// The type filter.

TEST(SearchTypes, KeyOfTheRowWhoseNameIsTypedExactly) {
    const Lines bracer = L({W("Предмет 'bracer наруч'"), W(" это броня, эту вещь можно одеть на запЯстье."),
                            W("Вес: 1, стоимость: 10, уровень: 3.")});
    // "на палец" in line 3 only: the type is looked for in line 2.
    const Lines misplaced = L({W("Предмет 'box ящик'"), W(" это контейнер."), W("раньше носили на палец")});
    Folder f(baseOf({kRing, kHelm, kPlate, kAmulet, bracer, misplaced}));
    const Lines all = {kRing[0], kHelm[0], kPlate[0], kAmulet[0], bracer[0], misplaced[0]};
    struct Case {
        std::string type;
        Lines found;
    };
    // The type text must equal a row's name exactly. A different case, a trailing blank, a key
    // instead of a name, or an empty text gives no type filter at all, so every record is found
    // rather than none.
    const std::vector<Case> cases = {
        {W("любой").str(), all},
        {W("палец").str(), {kRing[0]}},
        {W("голова").str(), {kHelm[0]}},
        {W("запястье").str(), {bracer[0]}},
        {W("шею").str(), {kAmulet[0]}},
        {W("тело").str(), {kPlate[0]}},
        {W("контейнер").str(), {misplaced[0]}},
        {W("Палец").str(), all},  // not a name of the list: no type filter
        {W("голову").str(), all}, // a key is no name
        {W("палец ").str(), all},
        {"", all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        SearchInput in;
        in.type = c.type;
        EXPECT_EQ(f.run(in).names(), c.found);
    }
}

TEST(SearchTypes, LimitLooksForArtefactFromLineFour) {
    const Lines inLine2 = L({W("Предмет 'orb шар'"), W(" это артефакт."), W("Вес: 1."), W("Прочность: 1.")});
    const Lines inLine3 =
        L({W("Предмет 'gem камень'"), W(" это сокровище."), W("Это артефакт!"), W("Прочность: 1.")});
    const Lines inLine4 =
        L({W("Предмет 'cup чаша'"), W(" это сокровище."), W("Вес: 1."), W("Это артефакт!")});
    const Lines threeLines = L({W("Предмет 'артефакт'"), W("артефакт"), W("артефакт")});
    const Lines limitWord = L({W("Предмет 'limit'"), W(" это limit."), W("Вес: 1."), W("limit")});
    Folder f(baseOf({inLine2, inLine3, inLine4, threeLines, limitWord, kAmulet}));
    SearchInput in;
    in.type = W("лимит").str();
    EXPECT_EQ(f.run(in).names(), Lines({inLine4[0], kAmulet[0]}));
}

// ---------------------------------------------------------------------------------------------
// Armour thickness.

TEST(SearchThickness, MaskOfTheBoxes) {
    using Boxes = std::array<bool, 8>;
    // type is the chosen type, boxes the eight ticks, and mask the expected filter text.
    struct Case {
        std::string type;
        Boxes boxes;
        std::string mask;
    };
    // Each ticked box gives '*' and each unticked one ':', eight characters in all. The mask
    // exists only for the type "тело" typed exactly. No tick at all gives an empty mask, which is
    // no filter.
    const std::vector<Case> cases = {
        {W("тело").str(), {true, false, true, false, false, false, false, false}, "*:*:::::"},
        {W("тело").str(), {false, false, false, false, false, false, false, true}, ":::::::*"},
        {W("тело").str(), {true, true, true, true, true, true, true, true}, "********"},
        {W("тело").str(), {}, ""},
        {W("Тело").str(), {true, false, true, false, false, false, false, false}, ""},
        {W("тело ").str(), {true, false, true, false, false, false, false, false}, ""},
        {W("палец").str(), {true, false, true, false, false, false, false, false}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " " + c.mask);
        EXPECT_EQ(thicknessMask(c.type, c.boxes), c.mask);
    }
}

TEST(SearchThickness, OnlyTheFirstThicknessLine) {
    // The first thickness line is ":*::::::", which does not match the mask. The later bracketed
    // line would match, but only the first thickness line is compared.
    const Lines laterMatch =
        cat({L({W("Предмет 'scale mail чешуя'"), W(" это броня, эту вещь можно одеть на тело."),
                W("Толщина этой вещи ->:*::::::")}),
             L({W("(Толщина этой вещи ->*:*:::::)")})});
    const Lines noThickness = L({W("Предмет 'robe роба'"), W(" это броня, эту вещь можно одеть на тело.")});
    const Lines wider = L({W("Предмет 'shell панцирь'"), W(" это броня, эту вещь можно одеть на тело."),
                           W("Толщина этой вещи ->**:*::::")});
    // Mask "*:*:::::" finds only kPlate. A record without a thickness line fails whenever a mask
    // is set.
    Folder f(baseOf({kPlate, laterMatch, noThickness, wider}));
    SearchInput in;
    in.type = W("тело").str();
    in.thickness = {true, false, true, false, false, false, false, false};
    EXPECT_EQ(f.run(in).names(), Lines({kPlate[0]}));

    // Mask "**:*::::" matches only the shell, whose line reads the same.
    in.thickness = {true, true, false, true, false, false, false, false};
    EXPECT_EQ(f.run(in).names(), Lines({wider[0]}));

    // No box ticked: all four body records pass, the one without a thickness line included.
    in.thickness = {};
    EXPECT_EQ(f.run(in).names(), Lines({kPlate[0], laterMatch[0], noThickness[0], wider[0]}));

    // Boxes ticked under another type do not count.
    in.type = W("любой").str();
    in.thickness = {false, false, false, false, false, false, false, true};
    EXPECT_EQ(f.run(in).records.size(), 4u);
}

// ---------------------------------------------------------------------------------------------
// The base as read, the records handed over and the status texts.

TEST(SearchBase, EveryRecordWithoutFilters) {
    // Without filters every record comes back line for line in base order, with the count and the
    // "found" status text.
    Folder f(baseOf({kRing, kHelm, kPlate, kAmulet}));
    Found found = f.run(SearchInput());
    EXPECT_EQ(found.records, std::vector<Lines>({kRing, kHelm, kPlate, kAmulet}));
    EXPECT_EQ(found.result.found, 4u);
    EXPECT_EQ(found.result.outcome.text, foundText(4));
    EXPECT_FALSE(found.result.stopped());
}

TEST(SearchBase, MissingOrEmptyBaseFindsNothing) {
    // No master.db at all is not an error: the search finds nothing and is not stopped.
    TempDir td;
    Found found = search(td, SearchInput());
    EXPECT_EQ(found.result.outcome.text, kNothing);
    EXPECT_FALSE(found.result.stopped());
    EXPECT_EQ(found.records.size(), 0u);

    td.write("master.db", "");
    EXPECT_EQ(search(td, SearchInput()).result.outcome.text, kNothing);

    Folder f(baseOf({kRing}));
    SearchInput in;
    in.keywords = W("шлем").str();
    EXPECT_EQ(f.run(in).result.outcome.text, kNothing);
}

TEST(SearchBase, LinesAfterTheLastMarkerFormALastRecord) {
    // Lines after the last marker form one more record: kHelm without a closing marker.
    std::string base = baseOf({kRing}) + crlf(kHelm);
    Folder f(base);
    SearchInput in;
    in.keywords = W("шлем").str();
    Found found = f.run(in);
    EXPECT_EQ(found.records, std::vector<Lines>({kHelm}));
    EXPECT_EQ(found.result.outcome.text, foundText(1));

    // Drops the final CR LF, so the last line has no line end at all.
    base.resize(base.size() - 2); // and without a line end at the very end
    Folder g(base);
    EXPECT_EQ(g.run(in).records, std::vector<Lines>({kHelm}));
}

TEST(SearchBase, CommentLinesBeyondLine25AreSearchedAndHandedOver) {
    Lines record = kPlate;
    while (record.size() < 25)
        record.push_back(W("ИзменЯет здоровье на 1.").str());
    record.push_back(W("(это артефакт клана)").str());
    record.push_back(W("(ИзменЯет удачу на 3.)").str());
    Folder f(baseOf({kRing, record}));

    SearchInput in;
    in.type = W("лимит").str();
    EXPECT_EQ(f.run(in).records, std::vector<Lines>({record}));

    in = SearchInput();
    in.params = statlistChange("", 5);
    EXPECT_EQ(f.run(in).records, std::vector<Lines>({record}));
}

TEST(SearchBase, FiltersTogether) {
    // Worked through: keywords "m" keep helm, plate and amulet; the range 5 to 25 drops the amulet
    // at 30; parameter 12 keeps helm and plate; the type "голова" keeps only the helm.
    Folder f(baseOf({kRing, kHelm, kPlate, kAmulet}));
    SearchInput in;
    in.keywords = "m";
    in.minLevel = "5";
    in.maxLevel = "25";
    in.params = statlistChange("", 12);
    EXPECT_EQ(f.run(in).names(), Lines({kHelm[0], kPlate[0]}));
    in.type = W("голова").str();
    Found found = f.run(in);
    EXPECT_EQ(found.names(), Lines({kHelm[0]}));
    EXPECT_EQ(found.result.outcome.text, foundText(1));
}

} // namespace

// Records without the longest phrase are passed in bulk, without reading their lines. The search
// must find exactly what reading every record and filtering it finds, whatever the bytes between
// the records: lone CRs, LF CR line ends, a line beginning with 0x1A, over-long lines, marker lines
// that only read as markers once a CR is dropped, phrases across a line end, bases larger than the
// reader's buffer.
TEST(SearchBase, PassingRecordsInBulkFindsWhatReadingEachFinds) {
    std::mt19937 rng(17);
    // "x<<--VORN-->>" holds the marker text but not at a line start. The 300-byte line and the
    // 290-byte line ending in "силу" are long lines, and the empty and blank lines make short
    // records.
    const std::vector<std::string> pool = {W("Предмет 'ring кольцо'").str(),
                                           W(" это броня, эту вещь можно одеть на палец.").str(),
                                           W("ИзменЯет силу на 2.").str(),
                                           W("ИзменЯет магию на 10.").str(),
                                           W("ИзменЯет силу на 2.").str(),
                                           W("Вес: 1, стоимость: 250, уровень: 12.").str(),
                                           "x<<--VORN-->>",
                                           std::string(300, 's'),
                                           std::string(290, 'a') + W("силу").str(),
                                           "",
                                           "  "};
    // CR LF is weighted five in nine. The rest are LF alone, a lone CR, LF CR and CR CR LF.
    const std::vector<std::string> ends = {"\r\n", "\r\n", "\r\n", "\r\n",  "\r\n",
                                           "\n",   "\r",   "\n\r", "\r\r\n"};
    // Mostly CR LF markers, but also one ended by LF alone, one by CR CR LF, and one after a lone
    // CR, which reads as a marker only once that CR is dropped.
    const std::vector<std::string> markers = {"<<--VORN-->>\r\n", "<<--VORN-->>\r\n", "<<--VORN-->>\n",
                                              "<<--VORN-->>\r\r\n", "\r<<--VORN-->>\r\n"};
    // Among the parameters, "VORN-->>" is part of the marker text, and the last two carry a CR LF,
    // so they would match across a line end.
    const std::vector<std::string> params = {
        W("силу").str(), W("\"силу\" \"магию\"").str(), W("ИзменЯет силу на 2.").str(),
        "VORN-->>",      "a\r\n" + W("силу").str(),     W("на 2.\r\nИзменЯет").str()};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // One round in twenty builds 5 << 19 = 2,621,440 bytes; the others about 4000.
        const bool big = round % 20 == 0; // beyond the reader's buffer
        // Two rounds in three mix in the odd line ends and markers. The rest use CR LF everywhere.
        const bool dirty = round % 3 != 0;
        std::string base;
        while (base.size() < (big ? (5u << 19) : 4000u)) {
            for (int n = static_cast<int>(rng() % 8); n > 0; --n) {
                base += pool[rng() % pool.size()];
                base += dirty ? ends[rng() % ends.size()] : "\r\n";
            }
            // About one record in 400 is followed by a line that begins with 0x1A.
            if (dirty && rng() % 400 == 0)
                base += "\x1a"
                        "after the end\r\n";
            base += dirty ? markers[rng() % markers.size()] : markers[0];
        }
        Folder f(base);
        for (const auto& p : params) {
            SearchInput in;
            in.params = p;
            // The expectation uses the same built query, read record by record through
            // matchRecord. No level range is set, so no level text is needed.
            const SearchQuery query = buildQuery(in).query;
            std::vector<Lines> expected;
            RecordReader reader(f.td.file("master.db"));
            Record record;
            while (reader.next(record))
                if (matchRecord(query, record, nullptr) == Match::Pass) expected.push_back(toVector(record));
            const Found found = f.run(in);
            ASSERT_EQ(found.records, expected) << p;
            ASSERT_EQ(found.result.found, expected.size());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The bulk skip on every scan path, and a big base split between threads: the same records, in the
// same order, with the same offsets and the same outcome as reading every record in one pass.

namespace {

// What one-pass reading yields: the passing records with their offsets, and, when a level stops
// the search, its message.
struct Reference {
    std::vector<Lines> records;
    std::vector<std::uint64_t> offsets;
    bool stopped = false;
    std::string text;
};

// Every record read and filtered, nothing passed in bulk, in one pass.
Reference readEveryRecord(const std::string& path, const SearchInput& input) {
    // Reads every record in order and returns at the first BadLevel. The records before it are
    // kept, and the message comes from intErrorMessage of the level text.
    Reference ref;
    const QueryBuild built = buildQuery(input);
    RecordReader reader(path);
    Record record;
    std::string levelText;
    while (reader.next(record)) {
        const Match m = matchRecord(built.query, record, &levelText);
        if (m == Match::BadLevel) {
            ref.stopped = true;
            ref.text = intErrorMessage(levelText);
            return ref;
        }
        if (m == Match::Pass) {
            ref.records.push_back(toVector(record));
            ref.offsets.push_back(record.offset);
        }
    }
    return ref;
}

// Restores the program's own figures and path whatever a test did.
struct ScanSettings {
    // The destructor also runs when an ASSERT leaves a test early, so a forced path or split never
    // carries into the next test.
    ~ScanSettings() {
        setSearchSplit(SearchSplit{});
        forceScanPath(std::nullopt);
    }
};

// Only the scan paths this machine reports as available are tried, so the tests run on any CPU.
std::vector<ScanPath> scanPaths() {
    std::vector<ScanPath> paths;
    for (ScanPath p : {ScanPath::Portable, ScanPath::Sse2, ScanPath::Avx2})
        if (scanPathAvailable(p)) paths.push_back(p);
    return paths;
}

// The search as the program runs it, under the current settings, beside the reference.
void expectSameAsReference(const TempDir& td, const SearchInput& input, const std::string& what) {
    // The program's search must match the reference in records, offsets and the stopped flag. When
    // stopped, the message must match; otherwise the count and the "found" or "nothing" text.
    const Reference ref = readEveryRecord(td.file("master.db"), input);
    Found found;
    std::vector<std::uint64_t> offsets;
    found.result = RunSearch(td.ws(), "master.db", input, [&](const Record& r) {
        found.records.push_back(toVector(r));
        offsets.push_back(r.offset);
    });
    ASSERT_EQ(found.records, ref.records) << what;
    ASSERT_EQ(offsets, ref.offsets) << what;
    ASSERT_EQ(found.result.stopped(), ref.stopped) << what;
    if (ref.stopped) {
        ASSERT_EQ(found.result.outcome.text, ref.text) << what;
    } else {
        ASSERT_EQ(found.result.found, ref.records.size()) << what;
        ASSERT_EQ(found.result.outcome.text,
                  ref.records.empty() ? kNothing : foundText(int(ref.records.size())))
            << what;
    }
}

std::vector<SearchInput> splitQueries() {
    // Five phrase queries, five keyword queries, a level query and an empty one, twelve in all.
    // The "'" keyword is a bare quote.
    std::vector<SearchInput> inputs;
    for (const std::string& p :
         {W("силу").str(), W("\"силу\" \"магию\"").str(), W("ИзменЯет силу на 2.").str(),
          std::string("VORN-->>"), W("на 2.\r\nИзменЯет").str()}) {
        SearchInput in;
        in.params = p;
        inputs.push_back(in);
    }
    for (const std::string& k : {W("кольцо").str(), std::string("ring"), W("ring кольцо").str(),
                                 std::string("absent"), std::string("'")}) {
        SearchInput in;
        in.keywords = k;
        inputs.push_back(in);
    }
    // A level range: the keyword skips, the phrase does not; a level that is no number stops.
    SearchInput level;
    level.keywords = "ring";
    level.params = W("силу").str();
    level.minLevel = "5";
    inputs.push_back(level);
    // No filter at all: every record passes.
    SearchInput everything;
    inputs.push_back(everything);
    return inputs;
}

std::string randomBase(std::mt19937& rng, std::size_t size, bool dirty) {
    // Like the earlier pool, but with a level line "xx." that is no number. It can stop the search
    // wherever it lands.
    const std::vector<std::string> pool = {W("Предмет 'ring кольцо'").str(),
                                           W(" это броня, эту вещь можно одеть на палец.").str(),
                                           W("ИзменЯет силу на 2.").str(),
                                           W("ИзменЯет магию на 10.").str(),
                                           W("Вес: 1, стоимость: 250, уровень: 12.").str(),
                                           W("Вес: 1, стоимость: 250, уровень: xx.").str(),
                                           "x<<--VORN-->>",
                                           std::string(300, 's'),
                                           std::string(290, 'a') + W("силу").str(),
                                           "",
                                           "  "};
    const std::vector<std::string> ends = {"\r\n", "\r\n", "\r\n", "\r\n", "\n", "\r", "\n\r", "\r\r\n"};
    const std::vector<std::string> markers = {"<<--VORN-->>\r\n", "<<--VORN-->>\r\n", "<<--VORN-->>\n",
                                              "<<--VORN-->>\r\r\n", "\r<<--VORN-->>\r\n"};
    std::string base;
    while (base.size() < size) {
        for (int n = static_cast<int>(rng() % 6); n > 0; --n) {
            // The line with a level that is no number only now and then.
            std::string line = pool[rng() % pool.size()];
            // The bad level line is swapped for the first pool line seven times in eight, so many
            // bases run to the end and some stop.
            if (line.find("xx") != std::string::npos && rng() % 8 != 0) line = pool[0];
            base += line;
            base += dirty ? ends[rng() % ends.size()] : "\r\n";
        }
        // About one record in 60 is followed by a line that begins with 0x1A.
        if (dirty && rng() % 60 == 0)
            base += "\x1a"
                    "after the end\r\n";
        base += dirty ? markers[rng() % markers.size()] : markers[0];
    }
    return base;
}

} // namespace

TEST(SearchSplit, EveryScanPathAndEverySplitFindsWhatReadingEachFinds) {
    ScanSettings restore;
    std::mt19937 rng(29);
    const auto queries = splitQueries();
    // Sixteen rounds, each with a base of 1000 to 2999 bytes. Odd rounds are dirty.
    for (int round = 0; round < 16; ++round) {
        const bool dirty = round % 2 == 1;
        Folder f(randomBase(rng, 1000 + rng() % 2000, dirty));
        for (ScanPath path : scanPaths()) {
            forceScanPath(path);
            // Parts of one byte (every line start a split point) in a few rounds: they are slow.
            for (const auto& [part, threads] : std::vector<std::pair<std::uint64_t, unsigned>>{
                     {0, 0}, {round < 2 ? 1u : 5u, 2}, {7, 3}, {64, 2}, {257, 1}, {1000, 2}, {1 << 20, 2}}) {
                // Case 0: not split (the threshold above the base's size).
                setSearchSplit(part == 0 ? SearchSplit{~std::uint64_t{0}, 1, 2}
                                         : SearchSplit{0, part, threads});
                // Every query runs under every path and split. The label names all four, so a
                // failure points to its exact combination.
                for (std::size_t q = 0; q < queries.size(); ++q)
                    expectSameAsReference(f.td, queries[q],
                                          "round " + std::to_string(round) + " path " +
                                              std::to_string(int(path)) + " part " + std::to_string(part) +
                                              " threads " + std::to_string(threads) + " query " +
                                              std::to_string(q));
            }
        }
    }
}

// A split at every byte of a small base: a marker line beginning right at a split point, a record
// across one, the CR and the LF of a line end on either side of one, a lone CR, a marker ended by
// LF alone, an empty record, a last record without its marker.
TEST(SearchSplit, ASplitAtEveryByteOfABase) {
    ScanSettings restore;
    // Features in order: a marker ended by LF alone; a marker right after a marker, which makes an
    // empty record; "си\rлу", where a lone CR breaks "силу"; a marker after a lone CR; and a last
    // record with no marker.
    const std::string base = W("Предмет 'ring кольцо'\r\nИзменЯет силу на 2.\r\n<<--VORN-->>\r\n"
                               "Предмет 'helm шлем'\r\nИзменЯет магию на 10.\r\n<<--VORN-->>\n"
                               "<<--VORN-->>\r\n"
                               "Предмет 'ring кольцо 2'\r\nИзменЯет си\rлу на 2.\r\n<<--VORN-->>\r\n"
                               "Предмет 'ring кольцо 3'\r\nИзменЯет силу на 2.\r\n<<--VORN-->>\r\n"
                               "\r<<--VORN-->>\r\n"
                               "Предмет 'mace ring булава'\r\nИзменЯет силу на 3.\r\n")
                                 .str();
    Folder f(base);
    const auto queries = splitQueries();
    for (ScanPath path : scanPaths()) {
        forceScanPath(path);
        // Every part size from 1 byte to one past the base's size. The largest makes one part hold
        // the whole base.
        for (std::uint64_t part = 1; part <= base.size() + 1; ++part) {
            // Threshold 0, so even this small base is split, here with two threads.
            setSearchSplit(SearchSplit{0, part, 2});
            for (std::size_t q = 0; q < queries.size(); ++q)
                expectSameAsReference(f.td, queries[q],
                                      "path " + std::to_string(int(path)) + " part " + std::to_string(part) +
                                          " query " + std::to_string(q));
        }
    }
}

// An end-of-file mark ends the base for every part after it; a level that is no number stops the
// search in whichever part it stands; tiny bases, and a base below the threshold.
TEST(SearchSplit, TheEndOfTheBaseAndTinyBases) {
    ScanSettings restore;
    const std::string rec = W("Предмет 'ring кольцо'\r\nИзменЯет силу на 2.\r\n<<--VORN-->>\r\n").str();
    const std::string badLevel =
        W("Предмет 'ring bad'\r\nВес: 1, стоимость: 2, уровень: zz.\r\n<<--VORN-->>\r\n").str();
    // Thirty records, an end-of-file line, then thirty more that the reference never reads.
    std::string hidden;
    for (int i = 0; i < 30; ++i)
        hidden += rec;
    hidden += "\x1a\r\n";
    for (int i = 0; i < 30; ++i)
        hidden += rec;
    // The 21st record has level "zz", so the search stops there, whichever part holds it.
    std::string stops;
    for (int i = 0; i < 30; ++i)
        stops += i == 20 ? badLevel : rec;
    // Tiny bases: empty, the end-of-file byte alone, a bare marker with and without its line end,
    // a single unended line, and one record.
    const std::vector<std::string> bases = {
        "",  "\x1a",    "<<--VORN-->>\r\n", "<<--VORN-->>", "ring", W("Предмет 'ring кольцо'").str(),
        rec, rec + rec, "\r\n" + rec,       hidden,         stops};
    const auto queries = splitQueries();
    for (std::size_t b = 0; b < bases.size(); ++b) {
        Folder f(bases[b]);
        // The last split's threshold is one byte above the base's size, so that base is searched
        // without a split.
        for (const SearchSplit& split : {SearchSplit{0, 1, 2}, SearchSplit{0, 5, 3}, SearchSplit{0, 100, 2},
                                         SearchSplit{bases[b].size() + 1, 1, 2}})
            for (ScanPath path : scanPaths()) {
                forceScanPath(path);
                setSearchSplit(split);
                for (std::size_t q = 0; q < queries.size(); ++q)
                    expectSameAsReference(f.td, queries[q],
                                          "base " + std::to_string(b) + " part " +
                                              std::to_string(split.part) + " path " +
                                              std::to_string(int(path)) + " query " + std::to_string(q));
            }
    }
}

// A part whose reading throws (as an allocation that fails in the middle of it does): the failure
// reaches the caller after the records of the parts before it, whichever part it comes in and
// however many threads search, and every thread has closed the files it opened.
TEST(SearchSplit, APartThatThrowsReachesTheCallerAndLeavesNoFileOpen) {
    ScanSettings restore;
    std::string base;
    // Three hundred ring records, each with its number in the name, so any lost or repeated record
    // shows up in the comparison.
    for (int i = 0; i < 300; ++i)
        base += W("Предмет 'ring кольцо ").str() + std::to_string(i) +
                W("'\r\nИзменЯет силу на 2.\r\n").str() + "<<--VORN-->>\r\n";
    Folder f(base);
    SearchInput ring;
    ring.keywords = "ring";
    const Reference ref = readEveryRecord(f.td.file("master.db"), ring);
    // The parts are read from where they begin: the first one from 0, the others from a move.
    const std::vector<std::pair<const char*, std::uint64_t>> throwsFrom = {
        {"every part but the first", 1},
        {"a part in the middle", base.size() / 2},
        {"one of the last parts", base.size() - 300}};
    for (const auto& [where, from] : throwsFrom)
        for (const unsigned threads : {1u, 2u, 4u}) {
            SCOPED_TRACE(std::string(where) + ", threads " + std::to_string(threads));
            // Every read at an offset at or past "from" throws, so each part that starts there
            // fails.
            ThrowingFileSystem throwing([from](std::uint64_t offset) { return offset >= from; });
            // Parts of 256 bytes give many parts. The threads vary per case.
            setSearchSplit(SearchSplit{0, 256, threads});
            std::vector<Lines> found;
            {
                FileSystemGuard guard(&throwing);
                EXPECT_THROW(RunSearch(f.td.ws(), "master.db", ring,
                                       [&](const Record& r) { found.push_back(toVector(r)); }),
                             ThrownInARead);
            }
            EXPECT_GT(throwing.thrown(), 0);
            // Each thread closed what it opened, even though its read threw.
            EXPECT_EQ(throwing.stillOpen(), 0u);
            ASSERT_LT(found.size(), ref.records.size());
            // The records found are a beginning of the reference, in the same order: nothing from
            // after the failure, nothing skipped.
            EXPECT_TRUE(std::equal(found.begin(), found.end(), ref.records.begin()));
            // The first part is read from the start, without a move: its records come first.
            EXPECT_FALSE(found.empty());
        }
}

// ---------------------------------------------------------------------------------------------
// A base that an editor converted to UTF-8.

TEST(SearchStoredEncoding, ACyrillicKeywordFindsItsRecordInAUtf8Base) {
    // The record texts as UTF-8. The cases below add a byte-order mark, add a stray single byte,
    // or convert the whole base to Windows-1251.
    const std::string utf8Base =
        "Предмет 'ring silver кольцо серебрЯное'\r\nВес: 1, стоимость: 250, уровень: "
        "12.\r\nИзменЯет хитролл на 2.\r\n<<--VORN-->>\r\n"
        "Предмет 'helm шлем стальной'\r\nВес: 5, стоимость: 300, уровень: 7.\r\n"
        "ИзменЯет силу на 2.\r\n<<--VORN-->>\r\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"UTF-8", utf8Base},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8Base},
        // An old editor left one byte of Windows-1251 ("я") in the first record.
        {"UTF-8 with a stray byte near its start", utf8Base.substr(0, utf8Base.find("\r\n") + 2) +
                                                       "\xFF\r\n" +
                                                       utf8Base.substr(utf8Base.find("\r\n") + 2)},
        {"Windows-1251", fromUtf8("CP1251", utf8Base)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f(c.bytes);
        SearchInput byName;
        byName.keywords = W("шлем").str();
        Found found = f.run(byName);
        // In every encoding the keyword finds the helm record alone, with its first line given
        // back as it is everywhere else in these tests.
        EXPECT_EQ(found.result.outcome.text, foundText(1));
        EXPECT_EQ(found.names(), L({W("Предмет 'helm шлем стальной'")}));
        // Without a level range the records without the phrase are passed in bulk where the bytes
        // allow it.
        SearchInput byParameter;
        byParameter.params = W("хитролл").str();
        found = f.run(byParameter);
        EXPECT_EQ(found.names(), L({W("Предмет 'ring silver кольцо серебрЯное'")}));
        // Both records are counted in every encoding, with the stray byte too.
        EXPECT_EQ(CountRecords(f.td.file("master.db")), W("Всего описаний в базе: 2").str());
    }
}
