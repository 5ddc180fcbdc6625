// SPDX-License-Identifier: GPL-3.0-or-later
// Records parsed into items: every line shape the game prints lands in its field, the player's
// lines in comments or other, and nothing makes the parser fail.
#include "core/items/Item.h"
#include "core/items/ItemColumns.h"
#include "support/TempDir.h"

#include "core/text/Cp1251.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zd;
using zd::test::cp;
using zd::test::cps;

namespace {

// Converts each UTF-8 line to Windows-1251, adds them to a fresh record in order, and parses it
// with index 7, which the first test checks is passed through.
Item parse(const std::vector<std::string>& utf8Lines) {
    Record r;
    std::vector<std::string> lines;
    for (const auto& l : utf8Lines)
        lines.push_back(cp(l));
    for (const auto& l : lines)
        r.add(l);
    return parseItem(r, 7);
}

} // namespace

TEST(ParseItem, EveryLineShapeOfAnIdentification) {
    const Item item = parse({"Предмет 'staff oak посох дубовый'",
                             " это оружие, эту вещь можно взЯть в правую руку или взЯть в обе руки.",
                             "Особые свойства: волшебное нельзя_плохим",
                             "Вес: 8, стоимость: 700, уровень: 12-20.",
                             "Хранение этой вещи будет стоить 70 монет в день.",
                             "Прочность: 150.",
                             "ИзменЯет хитролл на 2.",
                             "ИзменЯет армор класс на -5.",
                             "ИзменЯет хитролл на +1.",
                             "ИзменЯет affected_by на невидимость.",
                             "Улучшает умение 'парирование' на 5%",
                             "Дает постоЯнный эффект: detect_invis sanctuary",
                             "Дает сопротивлЯемость к огню",
                             "Дает уЯзвимость к холоду",
                             "Посох имеет большую емкость.",
                             "ОтноситсЯ к классу 'тупое'.",
                             "Наносит врагу от 3 до 18 единиц повреждений (в среднем 10.5).",
                             "Содержит 3 (из 5) порций 18 уровнЯ магии 'молниЯ'.",
                             "Содержит заклинаниЯ 6 уровнЯ: 'исцеление' 'восстановление'.",
                             "Это артефакт!",
                             "Толщина этой вещи ->*:*:::::",
                             "(взял у стражника)"});
    EXPECT_EQ(item.index, 7u);
    EXPECT_EQ(item.name, cp("staff oak посох дубовый"));
    EXPECT_EQ(item.kind, cp("оружие"));
    // The two slots joined by "или" come out as two entries.
    EXPECT_EQ(item.wear, cps({"взЯть в правую руку", "взЯть в обе руки"}));
    EXPECT_EQ(item.properties, cps({"волшебное", "нельзя_плохим"}));
    EXPECT_EQ(item.weight, 8);
    EXPECT_EQ(item.price, 700);
    // "12-20" fills both ends of the level.
    EXPECT_EQ(item.levelMin, 12);
    EXPECT_EQ(item.levelMax, 20);
    // The storage line both marks the rent as known and gives the daily cost.
    EXPECT_TRUE(item.rentKnown);
    EXPECT_EQ(item.rent, 70);
    EXPECT_EQ(item.durability, 150);
    // Changes keep line order: hitroll 2, armour class -5, hitroll +1, affected_by. A leading "+"
    // is read as a sign.
    ASSERT_EQ(item.changes.size(), 4u);
    EXPECT_EQ(item.changes[1].param, cp("армор класс"));
    EXPECT_EQ(item.changes[1].value, -5);
    EXPECT_EQ(item.changes[3].param, "affected_by");
    // A change to a word has no number; the word is held in text instead.
    EXPECT_FALSE(item.changes[3].value);
    EXPECT_EQ(item.changes[3].text, cp("невидимость"));
    // A parameter that repeats sums up.
    EXPECT_EQ(item.changeOf(cp("хитролл")), 3);
    EXPECT_FALSE(item.changeOf("affected_by"));
    EXPECT_FALSE(item.changeOf(cp("мудрость")));
    ASSERT_EQ(item.skills.size(), 1u);
    EXPECT_EQ(item.skills[0].skill, cp("парирование"));
    EXPECT_EQ(item.skills[0].percent, 5);
    EXPECT_EQ(item.effects, (std::vector<std::string>{"detect_invis", "sanctuary"}));
    EXPECT_EQ(item.resists, cps({"огню"}));
    EXPECT_EQ(item.vulnerabilities, cps({"холоду"}));
    EXPECT_EQ(item.weaponClass, cp("тупое"));
    // Damage, charges and spells are optional groups, present only when their line was read.
    ASSERT_TRUE(item.damage);
    EXPECT_EQ(item.damage->min, 3);
    EXPECT_EQ(item.damage->max, 18);
    EXPECT_DOUBLE_EQ(item.damage->avg, 10.5);
    ASSERT_TRUE(item.charges);
    EXPECT_EQ(item.charges->left, 3);
    EXPECT_EQ(item.charges->total, 5);
    EXPECT_EQ(item.charges->level, 18);
    EXPECT_EQ(item.charges->spell, cp("молниЯ"));
    ASSERT_TRUE(item.spells);
    EXPECT_EQ(item.spells->level, 6);
    EXPECT_EQ(item.spells->names, cps({"исцеление", "восстановление"}));
    EXPECT_TRUE(item.artefact);
    // The thickness keeps the eight characters after "->"; a seven-character one is left in other
    // by the next test.
    EXPECT_EQ(item.thickness, "*:*:::::");
    // A line in parentheses is a comment.
    EXPECT_EQ(item.comments, cps({"(взял у стражника)"}));
    // The container line has no column: it is kept as stored.
    EXPECT_EQ(item.other, cps({"Посох имеет большую емкость."}));
}

TEST(ParseItem, LinesThatDoNotReadStayAsStored) {
    struct Case {
        const char* name;
        std::vector<std::string> lines; // after the first line
        std::vector<std::string> other; // what lands in other
        // What must stay absent or be set.
        bool weight, price, level, rent, durability, changes;
    };
    // Each case follows "Предмет 'ring кольцо'" with one line; the flags say which fields must
    // come out set. A line cut at its end still fills what it reached ("уровень: 1" gives the
    // level) and leaves nothing in other. A line broken earlier keeps what it read before the
    // break, like the weight of "Вес: 1, стоим", yet also stays in other. A small я is accepted, a
    // durability of 2^63 is rejected, and ten digits are read.
    const std::vector<Case> cases = {
        {"a weight line cut at 255 bytes inside the level",
         {"Вес: 1, стоимость: 250, уровень: 1"},
         {},
         true,
         true,
         true,
         false,
         false,
         false},
        {"a weight line cut inside the price",
         {"Вес: 1, стоим"},
         {"Вес: 1, стоим"},
         true,
         false,
         false,
         false,
         false,
         false},
        {"a level that is no number",
         {"Вес: 1, стоимость: 2, уровень: x."},
         {"Вес: 1, стоимость: 2, уровень: x."},
         true,
         true,
         false,
         false,
         false,
         false},
        {"a rent of one coin",
         {"Хранение этой вещи будет стоить 1 монету в день."},
         {},
         false,
         false,
         false,
         true,
         false,
         false},
        {"a rent cut short",
         {"Хранение этой вещи будет стоить 1"},
         {"Хранение этой вещи будет стоить 1"},
         false,
         false,
         false,
         false,
         false,
         false},
        {"a durability typed with a letter",
         {"Прочность: 5o."},
         {"Прочность: 5o."},
         false,
         false,
         false,
         false,
         false,
         false},
        {"a change cut before its value",
         {"ИзменЯет хитролл на"},
         {"ИзменЯет хитролл на"},
         false,
         false,
         false,
         false,
         false,
         false},
        {"a change whose value is a word",
         {"ИзменЯет хитролл на много."},
         {"ИзменЯет хитролл на много."},
         false,
         false,
         false,
         false,
         false,
         false},
        {"a change typed with a small я",
         {"Изменяет хитролл на 2."},
         {},
         false,
         false,
         false,
         false,
         false,
         true},
        {"a thickness of seven boxes",
         {"Толщина этой вещи ->*:*::::"},
         {"Толщина этой вещи ->*:*::::"},
         false,
         false,
         false,
         false,
         false,
         false},
        {"a durability beyond 64 bits",
         {"Прочность: 9223372036854775808."},
         {"Прочность: 9223372036854775808."},
         false,
         false,
         false,
         false,
         false,
         false},
        {"a durability of ten digits",
         {"Прочность: 1234567890."},
         {},
         false,
         false,
         false,
         false,
         true,
         false},
        {"a player's line",
         {"лежит в сундуке"},
         {"лежит в сундуке"},
         false,
         false,
         false,
         false,
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = {"Предмет 'ring кольцо'"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        const Item item = parse(lines);
        EXPECT_EQ(item.name, cp("ring кольцо"));
        // other must be exactly the listed lines; an empty list means every line was read.
        EXPECT_EQ(item.other, cps(c.other));
        EXPECT_EQ(item.weight.has_value(), c.weight);
        EXPECT_EQ(item.price.has_value(), c.price);
        EXPECT_EQ(item.levelMin.has_value(), c.level);
        // Rent is checked through rentKnown, since a record that cannot be stored knows its rent
        // yet has none.
        EXPECT_EQ(item.rentKnown, c.rent);
        EXPECT_EQ(item.durability.has_value(), c.durability);
        EXPECT_EQ(!item.changes.empty(), c.changes);
    }
}

// Numbers of any size that fits 64 bits are read: a base typed or edited by hand holds weights
// and prices the game never prints.
TEST(ParseItem, NumbersUpTo64Bits) {
    const Item item =
        parse({"Предмет 'anvil наковальня'", "Вес: 1234567890, стоимость: 9223372036854775807, уровень: 12.",
               "Прочность: 4294967296.", "ИзменЯет армор класс на -9223372036854775808.",
               "ИзменЯет силу на 9223372036854775807.", "ИзменЯет силу на 1."});
    EXPECT_EQ(item.weight, std::int64_t{1234567890});
    EXPECT_EQ(item.price, INT64_MAX);
    EXPECT_EQ(item.durability, std::int64_t{4294967296});
    ASSERT_EQ(item.changes.size(), 3u);
    // The armour class line is the first change and holds INT64_MIN exactly.
    EXPECT_EQ(item.changes[0].value, INT64_MIN);
    // A sum beyond the range stays at its end rather than wrapping round to a negative one.
    EXPECT_EQ(item.changeOf(cp("силу")), INT64_MAX);
    EXPECT_EQ(item.changeOf(cp("армор класс")), INT64_MIN);
    EXPECT_TRUE(item.other.empty());
    // The item table shows every digit.
    const ItemColumns columns({item});
    ASSERT_EQ(columns.title(5), cp("Цена"));
    EXPECT_EQ(columns.cell(item, 5).text, "9223372036854775807");
    EXPECT_EQ(columns.cell(item, 7).text, "4294967296");

    // A 20-digit weight is too big, so weight is absent while the price on the same line is still
    // read. A change one below INT64_MIN is dropped, leaving no changes.
    const Item beyond = parse({"Предмет 'anvil'", "Вес: 92233720368547758070, стоимость: 1, уровень: 1.",
                               "ИзменЯет силу на -9223372036854775809."});
    EXPECT_FALSE(beyond.weight.has_value());
    EXPECT_EQ(beyond.price, std::int64_t{1});
    EXPECT_TRUE(beyond.changes.empty());
}

TEST(ParseItem, NamesAndRecordsWithoutAnIdentificationLine) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string itemName;
        std::vector<std::string> other;
    };
    // A record without the quoted first-line shape takes its first line whole as the name. The
    // name spans from the first quote to the last, so an inner quote stays. The storage and "нет"
    // lines are read, leaving other empty.
    const std::vector<Case> cases = {
        {"a record typed by hand", {"мой меч", "очень острый"}, "мой меч", {"очень острый"}},
        {"a first line without quotes", {"Предмет без кавычек"}, "Предмет без кавычек", {}},
        {"a name with a quote inside", {"Предмет 'o'brien кольцо'"}, "o'brien кольцо", {}},
        {"no rent", {"Предмет 'x'", "Вы не сможете хранить эту вещь."}, "x", {}},
        {"properties 'нет'", {"Предмет 'x'", "Особые свойства: нет"}, "x", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Item item = parse(c.lines);
        EXPECT_EQ(item.name, cp(c.itemName));
        EXPECT_EQ(item.other, cps(c.other));
    }
    const Item noRent = parse({"Предмет 'x'", "Вы не сможете хранить эту вещь."});
    // A record that cannot be stored has a known rent with no value.
    EXPECT_TRUE(noRent.rentKnown);
    EXPECT_FALSE(noRent.rent);
    const Item none = parse({"Предмет 'x'", "Особые свойства: нет"});
    // "нет" gives a present but empty property list, unlike a record with no properties line.
    ASSERT_TRUE(none.properties);
    EXPECT_TRUE(none.properties->empty());
    // An empty record parses to an empty name rather than failing.
    EXPECT_EQ(parseItem(Record(), 1).name, "");
}

// The item comment's lines in parentheses are comments; a line cut at 255 bytes by an older
// program lost its closing bracket with its end, and is a comment all the same.
TEST(ParseItem, CommentLinesAndTheirCutForm) {
    // 255 bytes in Windows-1251: the bracket, then 254 letters, the closing bracket cut away.
    const std::string cutNote = "(" + std::string(254 / 2, 'x') + std::string(254 / 2, 'y');
    // 1 + 127 + 127 = 255 bytes.
    ASSERT_EQ(cutNote.size(), 255u);
    struct Case {
        const char* name;
        std::string line; // Windows-1251
        bool comment;
    };
    // A line is a comment when it opens with "(" and closes with ")", or opens with "(" and is
    // exactly 255 bytes long. An unclosed line of 254 bytes, a 255-byte line without the bracket
    // and a lone bracket are other lines.
    const std::vector<Case> cases = {
        {.name = "a note as the comment writes it", .line = cp("(взял у стражника)"), .comment = true},
        {.name = "a note that fills the line to its 255 bytes",
         .line = "(" + std::string(253, 'x') + ")",
         .comment = true},
        {.name = "a note cut at 255 bytes by an older program", .line = cutNote, .comment = true},
        {.name = "a note cut at 255 bytes among Cyrillic letters",
         .line = cp("(") + std::string(254, '\xE0'),
         .comment = true},
        {.name = "a short line opened by a bracket and never closed",
         .line = cp("(лежит в сундуке"),
         .comment = false},
        {.name = "a line of 254 bytes opened by a bracket",
         .line = "(" + std::string(253, 'x'),
         .comment = false},
        {.name = "a line of 255 bytes without the opening bracket",
         .line = std::string(255, 'x'),
         .comment = false},
        {.name = "a lone bracket", .line = "(", .comment = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record r;
        const std::string first = cp("Предмет 'ring кольцо'");
        r.add(first);
        r.add(c.line);
        const Item item = parseItem(r, 1);
        // Each line lands in exactly one of comments and other.
        EXPECT_EQ(item.comments, c.comment ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        EXPECT_EQ(item.other, c.comment ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

// A sort by any column gives the order that `before` defines, worked out in one pass per column:
// numbers as numbers, texts byte by byte, an absent cell last in both directions, the base's order
// between equal cells.
TEST(ItemColumns, ASortGivesTheOrderOfBefore) {
    // The two 'b кольцо' records tie on name and hitroll but differ in price. The handwritten
    // record has almost no cells. "m1" sorts before "m10" byte by byte.
    const std::vector<std::vector<std::string>> records = {
        {"Предмет 'b кольцо'", "Вес: 10, стоимость: 5, уровень: 3.", "ИзменЯет хитролл на 2."},
        {"Предмет 'a серьга'", "ИзменЯет хитролл на -1.", "ИзменЯет affected_by на sanctuary."},
        {"Предмет 'c амулет'", "Вес: 2, стоимость: 5, уровень: 12-20.", "ИзменЯет affected_by на blind."},
        {"Предмет 'b кольцо'", "Вес: 10, стоимость: 7, уровень: 3.", "ИзменЯет хитролл на 2."},
        {"Handwritten line"},
        {"Предмет 'plate shadow латы теневой m10'", "Вес: 9, стоимость: 5."},
        {"Предмет 'plate shadow латы теневой m1'", "Вес: 9, стоимость: 5."},
    };
    std::vector<Item> items;
    for (const auto& r : records) {
        items.push_back(parse(r));
        // Indexes are 1-based in base order, the order ties fall back to.
        items.back().index = items.size();
    }
    const ItemColumns columns(items);
    for (std::size_t column = 0; column < columns.size(); ++column) {
        for (bool ascending : {true, false}) {
            SCOPED_TRACE(columns.title(column) + (ascending ? " ascending" : " descending"));
            // The expected order is a stable sort of row numbers by before, so ties keep base
            // order; order must give the same list for every column in both directions.
            std::vector<std::uint32_t> expected(items.size());
            for (std::uint32_t i = 0; i < expected.size(); ++i)
                expected[i] = i;
            std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
                return columns.before(items[a], items[b], column, ascending);
            });
            EXPECT_EQ(columns.order(items, column, ascending), expected);
        }
    }
}

// The table's filter line reads names as the exported page's filter does: without regard to
// letter case, Latin or Cyrillic, the small "я" typed for the game's "Я" and the other way round.
TEST(ItemColumns, TheNameFilterIgnoresLetterCase) {
    struct Case {
        const char* typed;
        bool holds;
    };
    const Item item = parse({"Предмет 'ring silver Кольцо серебрЯное'"});
    // Every typed word must occur in the name, in any order, with extra blanks ignored. "кольца"
    // and "золотое" do not occur, and an empty filter matches everything.
    const std::vector<Case> cases = {
        {.typed = "кольцо", .holds = true},        {.typed = "КОЛЬЦО", .holds = true},
        {.typed = "Ring SILVER", .holds = true},   {.typed = "серебряное", .holds = true},
        {.typed = "СЕРЕБРЯНОЕ", .holds = true},    {.typed = "  кольцо   ring ", .holds = true},
        {.typed = "серебрЯное", .holds = true},    {.typed = "кольца", .holds = false},
        {.typed = "ring золотое", .holds = false}, {.typed = "", .holds = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // nameFilterWords splits the typed text once, and nameHoldsWords tests an item against
        // those words.
        EXPECT_EQ(nameHoldsWords(item, nameFilterWords(cp(c.typed))), c.holds);
    }
    // A name typed by hand with the small "я" is found by the game's capital as well.
    EXPECT_TRUE(nameHoldsWords(parse({"Предмет 'фляга медная'"}), nameFilterWords(cp("ФЛЯГА"))));
}

// A sort by a second column (Shift and a header click): rows equal in the first key take the order
// of the second, each in its own direction; rows equal in both keep the base's order. A level
// range counts by its lowest level, as a sort by the level alone counts it.
TEST(ItemColumns, ASortBySeveralColumns) {
    const std::vector<std::vector<std::string>> records = {
        {"Предмет 'b кольцо'", "Вес: 10, стоимость: 5, уровень: 3."},
        {"Предмет 'a серьга'", "Вес: 2, стоимость: 7, уровень: 12-20."},
        {"Предмет 'c амулет'", "Вес: 2, стоимость: 5, уровень: 12."},
        {"Предмет 'd кольцо'", "Вес: 10, стоимость: 7, уровень: 3."},
        {"Handwritten line"},
        {"Предмет 'e кольцо'", "Вес: 2, стоимость: 7, уровень: 12."},
    };
    std::vector<Item> items;
    for (const auto& r : records) {
        items.push_back(parse(r));
        items.back().index = items.size();
    }
    const ItemColumns columns(items);
    // Finds a column by its Windows-1251 title, failing the test and falling back to column 0 if
    // none has it.
    auto columnNamed = [&](const char* title) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns.title(c) == cp(title)) return c;
        ADD_FAILURE() << title;
        return std::size_t{0};
    };
    const std::size_t name = columnNamed("Название"), weight = columnNamed("Вес"),
                      level = columnNamed("Уровень"), price = columnNamed("Цена");
    struct Case {
        const char* name;
        std::vector<ItemColumns::SortKey> keys;
        std::vector<std::uint32_t> rows;
    };
    // In the first case, weight 2 covers rows 1, 2 and 5, and falling names e, c, a put them as 5,
    // 2, 1. Weight 10 gives d then b, so 3, 0. The handwritten row 4 has no weight and comes last.
    // In the level case, row 1's 12-20 sorts as 12, so names a, c, e give 1, 2, 5 after the
    // level-3 rows 0 and 3.
    const std::vector<Case> cases = {
        {.name = "weight, then name falling",
         .keys = {{.column = weight, .ascending = true}, {.column = name, .ascending = false}},
         .rows = {5, 2, 1, 3, 0, 4}},
        {.name = "weight falling, then price",
         .keys = {{.column = weight, .ascending = false}, {.column = price, .ascending = true}},
         .rows = {0, 3, 2, 1, 5, 4}},
        {.name = "level, then name",
         .keys = {{.column = level, .ascending = true}, {.column = name, .ascending = true}},
         .rows = {0, 3, 1, 2, 5, 4}},
        {.name = "price, then weight, then name falling",
         .keys = {{.column = price, .ascending = true},
                  {.column = weight, .ascending = true},
                  {.column = name, .ascending = false}},
         .rows = {2, 0, 5, 1, 3, 4}},
        {.name = "one key is the plain sort",
         .keys = {{.column = weight, .ascending = true}},
         .rows = columns.order(items, weight, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The overload taking a key list applies each key in turn; a single key must match the
        // one-column order.
        EXPECT_EQ(columns.order(items, c.keys), c.rows);
    }
}
