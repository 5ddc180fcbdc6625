// SPDX-License-Identifier: GPL-3.0-or-later
// The item queries: what each form of the language selects from a few items of every shape, and
// where and why a query that cannot be read stops.
#include "core/query/Query.h"
#include "support/TempDir.h"

#include "core/items/ItemVersions.h"

#include "core/text/Cp1251.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include <string>
#include <vector>

using namespace zd;
using zd::test::cp;
using zd::test::cps;

// Every allocation of this test program is counted, so that a test can tell that a piece of work
// made none.
namespace {
std::atomic<long> g_allocations{0};
} // namespace

// GCC takes the replaced delete's free() for a free() of memory that new gave.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

Item parse(const std::vector<std::string>& utf8Lines) {
    std::vector<std::string> lines;
    for (const auto& l : utf8Lines)
        lines.push_back(cp(l));
    Record r;
    for (const auto& l : lines)
        r.add(l);
    return parseItem(r, 1);
}

// Five items, each known by a letter in the expected selections.
struct Fixture {
    char letter;
    Item item;
};

const std::vector<Fixture>& items() {
    static const std::vector<Fixture> all = {
        {'R', parse({"Предмет 'ring silver кольцо серебрЯное'", " это броня, эту вещь можно одеть на палец.",
                     "Особые свойства: волшебное нельзЯ_плохим", "Вес: 1, стоимость: 250, уровень: 12.",
                     "Хранение этой вещи будет стоить 25 монет в день.", "Прочность: 40.",
                     "ИзменЯет проворность на 1.", "ИзменЯет хитролл на 2.", "ИзменЯет армор класс на -5.",
                     "Дает сопротивлЯемость к огню"})},
        {'S',
         parse({"Предмет 'staff oak посох дубовый'",
                " это оружие, эту вещь можно взЯть в правую руку или взЯть в обе руки.",
                "Особые свойства: личное", "Вес: 8, стоимость: 700, уровень: 12-20.",
                "Вы не сможете хранить эту вещь.", "Прочность: 150.", "ИзменЯет хитролл на 1.",
                "ИзменЯет хитролл на +2.", "ИзменЯет affected_by на sanctuary.",
                "Дает постоЯнный эффект: detect_invis невидимость", "ОтноситсЯ к классу 'длинные лезвиЯ'.",
                "Наносит врагу от 3 до 18 единиц повреждений (в среднем 10.5).", "Это артефакт!"})},
        {'M', parse({"Предмет 'mail chain кольчуга'", " это броня, эту вещь можно одеть на тело.",
                     "Особые свойства: нет", "Вес: 15, стоимость: 400, уровень: 8.", "Прочность: 120.",
                     "ИзменЯет армор класс на -12.", "ИзменЯет save vs spell на -2.",
                     "Толщина этой вещи ->*:*:::::"})},
        {'C', parse({"Предмет 'scroll recall свиток возврата'", " это свиток, эту вещь можно взЯть в руку.",
                     "Вес: 1, стоимость: 50, уровень: 1."})},
        // Typed by hand: the small "я" the game never writes, and a name with an operator's signs.
        {'F', parse({"Предмет 'flask фляга медная <5 л>'", " это фляжка, эту вещь можно взять в левую руку.",
                     "Вес: 2, стоимость: 30, уровень: 3-5.", "ИзменЯет здоровье на 10."})},
    };
    return all;
}

std::string selected(const Query& query) {
    std::string letters;
    for (const auto& f : items())
        if (query.matches(f.item)) letters += f.letter;
    return letters;
}

} // namespace

TEST(Query, SelectsTheItemsThatSatisfyIt) {
    struct Case {
        const char* query;
        const char* selects; // letters of the items, in their order
    };
    const std::vector<Case> cases = {
        // Numbers, every operator; a field the item lacks satisfies only "!=".
        {"вес>=8", "SM"},
        {"вес<=1", "RC"},
        {"вес>1", "SMF"},
        {"вес<2", "RC"},
        {"вес=15", "M"},
        {"вес!=1", "SMF"},
        {"weight = 15", "M"},
        {"вес >= 8", "SM"},
        {"цена>300", "SM"},
        {"price<=50", "CF"},
        {"рента>=25", "R"},
        {"rent<100", "R"},
        // "Вы не сможете хранить эту вещь.": the staff cannot be kept; an item without a rent line
        // is neither kept nor not.
        {"хранится=нет", "S"},
        {"storable=no", "S"},
        {"рента=нет", "S"},
        {"rent=NO", "S"},
        {"хранится=да", "R"},
        {"хранится!=нет", "RMCF"},
        {"рента!=нет", "RMCF"},
        {"рента=0", ""},
        {"рента>=0", "R"},
        {"прочность>100", "SM"},
        {"durability!=40", "SMCF"},
        {"урон>=10", "S"},
        {"damage=10.5", "S"},
        {"урон=10,5", "S"},
        {"урон<10", ""},
        // Levels: a range satisfies a comparison that any of its levels satisfies.
        {"уровень<=15", "RSMCF"},
        {"уровень>=18", "S"},
        {"уровень=14", "S"},
        {"уровень=12", "RS"},
        {"уровень>12", "S"},
        {"уровень<3", "C"},
        {"уровень=4", "F"},
        {"level!=12", "MCF"},
        // Changed parameters, summed over their lines; one the item lacks is 0 for every number
        // comparison: "!=0" selects the items that change it, "=0" those that do not.
        {"хитролл>=2", "RS"},
        {"хитролл>=3", "S"},
        {"хитролл=+3", "S"},
        {"hitroll=3", "S"},
        {"хитролл<1", "MCF"},
        {"хитролл=0", "MCF"},
        {"хитролл!=2", "SMCF"},
        {"проворность=1", "R"},
        {"dexterity>0", "R"},
        {"проворность!=0", "R"},
        {"проворность=0", "SMCF"},
        {"не проворность=0", "R"},
        {"армор класс!=0", "RM"},
        // A parameter changed by a text stays absent from the items without it.
        {"аффект!=sanctuary", "RMCF"},
        {"аффект~sanct", "S"},
        // Names of several words: as the line says, in English, as the selector shows them.
        {"армор класс<=-5", "RM"},
        {"armor class<=-5", "RM"},
        {"Армор  КЛАСС < -5", "M"},
        {"\"armor class\"<=-5", "RM"},
        {"AC<=-10", "M"},
        {"ac>-6", "RSCF"},
        {"save vs spell<0", "M"},
        {"s_spell<0", "M"},
        {"хп=10", "F"},
        {"здоровье>5", "F"},
        {"hp>=10", "F"},
        // A parameter changed by a text compares as text.
        {"аффект=sanctuary", "S"},
        {"affected_by~SANCT", "S"},
        {"affected_by~a", "S"},
        // Texts without regard to case, "я" as "Я"; lists match when any element does.
        {"тип=броня", "RM"},
        {"тип=БРОНЯ", "RM"},
        {"kind!=броня", "SCF"},
        {"тип~ОРУ", "S"},
        {"слот~палец", "R"},
        {"слот=\"одеть на тело\"", "M"},
        {"слот=\"на тело\"", ""},
        {"слот~взять", "SCF"},
        {"слот~\"обе руки\"", "S"},
        {"свойство=личное", "S"},
        {"свойство=нельзя_плохим", "R"},
        {"свойство!=волшебное", "SMCF"},
        {"property~ЛИЧ", "S"},
        {"эффект~невидим", "S"},
        {"effect=DETECT_INVIS", "S"},
        {"сопротивление=огню", "R"},
        {"resist~ог", "R"},
        {"класс=\"длинные лезвия\"", "S"},
        {"weapon_class~лезв", "S"},
        {"артефакт=да", "S"},
        {"artefact=no", "RMCF"},
        {"артефакт!=да", "RMCF"},
        // Words without an operator stand in the name, each of them; a quoted text as a whole.
        {"кольцо", "R"},
        {"КОЛЬЦО", "R"},
        {"серебряное", "R"},
        {"ring кольцо", "R"},
        {"ring кольчуга", ""},
        {"\"mail chain\"", "M"},
        {"\"chain mail\"", ""},
        {"фляга", "F"},
        {"ФЛЯГА", "F"},
        {"\"<5 л>\"", "F"},
        // "не" before "и" before "или"; parentheses.
        {"кольцо или кольчуга", "RM"},
        {"кольцо ИЛИ кольчуга", "RM"},
        {"тип=броня и вес>5", "M"},
        {"не тип=броня", "SCF"},
        {"вес<2 или вес>10 и прочность>100", "RMC"},
        {"(вес<2 или вес>10) и прочность>100", "M"},
        {"не вес<2 и тип=броня", "M"},
        {"не (вес<2 и тип=броня)", "SMCF"},
        {"not not кольцо", "R"},
        {"кольцо OR staff AND артефакт=да", "RS"},
        {"(кольцо or staff) and not артефакт=да", "R"},
        {"((((кольцо))))", "R"},
        {"уровень<=20 и (хитролл>=2 или armor class<=-10) и не свойство=личное", "RM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const ParsedQuery parsed = parseQuery(cp(c.query));
        ASSERT_FALSE(parsed.error) << parsed.error->position << " " << cp1251ToUtf8(parsed.error->message);
        ASSERT_TRUE(parsed.query);
        EXPECT_EQ(parsed.outcome().kind, Outcome::Kind::Done);
        EXPECT_EQ(selected(*parsed.query), c.selects);
    }
}

namespace {

// An item with the versions kept of it, numbered as in a store: a record and its identifications.
Item withVersions(Item record, std::vector<std::pair<std::uint64_t, Item>> versions) {
    auto kept = std::make_shared<ItemVersions>();
    for (auto& [number, version] : versions) {
        version.index = number;
        kept->items.push_back(std::move(version));
    }
    kept->ranges = itemRanges(record, kept->items);
    record.versions = std::move(kept);
    return record;
}

// The ring rolled hitroll 2, then 4 (version 1), then 3 with a heavier weight and an armour class
// (version 3); the helm healed 10, then 14 (version 2); the boots have no versions.
const std::vector<Fixture>& versionedItems() {
    static const std::vector<Fixture> all = {
        {'R',
         withVersions(
             parse({"Предмет 'ring silver кольцо серебрЯное'", " это броня, эту вещь можно одеть на палец.",
                    "Вес: 1, стоимость: 250, уровень: 12.", "ИзменЯет хитролл на 2."}),
             {{1,
               parse({"Предмет 'ring silver кольцо серебрЯное'", " это броня, эту вещь можно одеть на палец.",
                      "Вес: 1, стоимость: 250, уровень: 12.", "ИзменЯет хитролл на 4."})},
              {3, parse({"Предмет 'ring silver кольцо серебрЯное'",
                         " это броня, эту вещь можно одеть на палец.", "Вес: 3, стоимость: 250, уровень: 12.",
                         "ИзменЯет хитролл на 3.", "ИзменЯет армор класс на -5."})}})},
        {'H',
         withVersions(
             parse({"Предмет 'helm iron шлем железный'", " это броня, эту вещь можно одеть на голову.",
                    "Вес: 6, стоимость: 150, уровень: 5.", "ИзменЯет здоровье на 10.", "Прочность: 80."}),
             {{2, parse({"Предмет 'helm iron шлем железный'", " это броня, эту вещь можно одеть на голову.",
                         "Вес: 6, стоимость: 150, уровень: 5.", "ИзменЯет здоровье на 14.",
                         "Прочность: 90."})}})},
        {'B', parse({"Предмет 'boots leather сапоги кожаные'", " это броня, эту вещь можно одеть на ноги.",
                     "Вес: 4, стоимость: 120, уровень: 3.", "ИзменЯет движение на 20."})},
    };
    return all;
}

// The identifications of the item that satisfy the query on their own: "r" for the record, then
// the numbers of the versions.
std::string aloneOf(const Query& query, const Item& item) {
    std::string out = query.matchesAlone(item) ? "r" : "";
    if (item.versions)
        for (const Item& version : item.versions->items)
            if (query.matchesAlone(version)) out += std::to_string(version.index);
    return out;
}

} // namespace

// An item with versions is each of its identifications: a comparison of a number or a changed
// parameter holds when the record or any version satisfies it, "!=" when none has the value;
// "все(...)" asks it of every identification; "версий" counts the versions.
TEST(Query, AnItemWithVersionsAnswersThroughAnyOfThem) {
    struct Case {
        const char* query;
        const char* selects; // letters of the items, in their order
        const char* ring;    // the ring's identifications that satisfy it alone ("r", version numbers)
    };
    const std::vector<Case> cases = {
        {"хитролл>=4", "R", "1"},
        {"хитролл>=3", "R", "13"},
        {"хитролл=2", "R", "r"},
        {"хитролл<3", "RHB", "r"},
        {"хитролл!=2", "HB", "13"},
        {"не хитролл=2", "HB", "13"},
        {"хитролл!=5", "RHB", "r13"},
        {"хитролл=0", "HB", ""},
        {"armor class<=-5", "R", "3"},
        {"армор класс=0", "RHB", "r1"},
        {"вес>=3", "RHB", "3"},
        {"weight<2", "R", "r1"},
        {"здоровье>=14", "H", ""},
        {"прочность>85", "H", ""},
        {"уровень=12", "R", "r13"},
        // Each comparison on its own: no identification has both, yet the ring has each.
        {"хитролл>=4 и вес>=3", "R", ""},
        {"хитролл>=3 и вес>=3", "R", "3"},
        // Words and texts are the item's, one for every identification.
        {"кольцо и хитролл>=4", "R", "1"},
        {"тип=броня", "RHB", "r13"},
        // The number of versions; a version has none of its own.
        {"версий>=2", "R", "r"},
        {"versions=1", "H", ""},
        {"версий=0", "B", "13"},
        {"версий!=0", "RH", "r"},
        // All identifications, each on its own.
        {"все(хитролл>=2)", "R", "r13"},
        {"все(хитролл>=3)", "", "13"},
        {"all(вес<5)", "RB", "r13"},
        {"всё(здоровье>=10)", "H", ""},
        {"не все(хитролл>=2)", "HB", ""},
        {"все(хитролл>=3 или вес=1)", "R", "r13"},
        // The record on its own answers what the item as a whole does not.
        {"все(хитролл>=4) или все(хитролл>=2 и вес<2)", "", "r1"},
        {"кольцо и все(хитролл>=2)", "R", "r13"},
        // Without a parenthesis "все" is a word of the name.
        {"все", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const ParsedQuery parsed = parseQuery(cp(c.query));
        ASSERT_FALSE(parsed.error) << parsed.error->position << " " << cp1251ToUtf8(parsed.error->message);
        std::string letters;
        for (const auto& f : versionedItems())
            if (parsed.query->matches(f.item)) letters += f.letter;
        EXPECT_EQ(letters, c.selects);
        EXPECT_EQ(aloneOf(*parsed.query, versionedItems()[0].item), c.ring);
    }
    // Versions are looked at without allocating, as the record is.
    const ParsedQuery parsed = parseQuery(cp("все(хитролл>=2) или версий>1 или армор класс<=-5 и вес>2"));
    ASSERT_TRUE(parsed.query);
    const auto& all = versionedItems();
    const long before = g_allocations.load();
    int selected = 0;
    for (int round = 0; round < 100; ++round)
        for (const auto& f : all)
            selected += parsed.query->matches(f.item) ? 1 : 0;
    EXPECT_EQ(g_allocations.load() - before, 0);
    EXPECT_EQ(selected, 100);
}

TEST(Query, SaysWhereAndWhyItCannotBeRead) {
    struct Case {
        std::string query;
        std::size_t position; // in characters, one byte each in Windows-1251
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", 0, "пустой запрос"},
        {"   ", 3, "пустой запрос"},
        {"хитролл>=2 и", 12, "ожидалось сравнение после 'и'"},
        {"вес>=5 и и кольцо", 9, "ожидалось сравнение после 'и'"},
        {"кольцо or", 9, "ожидалось сравнение после 'or'"},
        {"не", 2, "ожидалось сравнение после 'не'"},
        {"кольцо или )", 11, "ожидалось сравнение после 'или'"},
        {"()", 1, "ожидалось сравнение после '('"},
        {"и кольцо", 0, "ожидалось сравнение вместо 'и'"},
        {"(кольцо", 0, "незакрытая скобка"},
        {"вес<5 и (кольцо или (вес<5)", 8, "незакрытая скобка"},
        {"кольцо)", 6, "лишняя закрывающая скобка"},
        {")", 0, "лишняя закрывающая скобка"},
        {"вес>=", 5, "ожидалось значение после '>='"},
        {"вес>= и кольцо", 6, "ожидалось значение после '>='"},
        {">=5", 0, "ожидалось имя поля перед '>='"},
        {"вес>=лёгкий", 5, "ожидалось число, а не 'лёгкий'"},
        {"хитролл>abc", 8, "ожидалось число, а не 'abc'"},
        {"уровень=1e5", 8, "ожидалось число, а не '1e5'"},
        {"вес~5", 3, "поле 'вес' числовое: ожидалось >=, <=, >, <, = или !="},
        {"тип>броня", 3, "поле 'тип' текстовое: ожидалось =, != или ~"},
        {"слот<=палец", 4, "поле 'слот' текстовое: ожидалось =, != или ~"},
        {"артефакт>1", 8, "поле 'артефакт' — да или нет: ожидалось = или !="},
        {"artefact=может", 9, "ожидалось да или нет, а не 'может'"},
        {"хранится>=1", 8, "поле 'хранится' — да или нет: ожидалось = или !="},
        {"хранится=иногда", 9, "ожидалось да или нет, а не 'иногда'"},
        {"рента<нет", 6, "ожидалось число, а не 'нет'"},
        {"тип=\"броня", 4, "незакрытая кавычка"},
        {"вес!5", 3, "ожидалось '!=' вместо '!'"},
        {"\"\"", 0, "пустой текст в кавычках"},
        {"тип=\"\"", 4, "пустой текст в кавычках"},
        {"хитролл>=2 кольцо", 11, "ожидалось 'и' или 'или' перед 'кольцо'"},
        {"вес=1=2", 5, "ожидалось 'и' или 'или' перед '='"},
        {"класс=длинные лезвия", 14,
         "ожидалось 'и' или 'или' перед 'лезвия'; значение из нескольких слов пишется в кавычках"},
        {"(вес<5 кольцо)", 7, "ожидалось 'и', 'или' или ')' перед 'кольцо'"},
        {"кольцо armor class<=-5", 7, "ожидалось 'и' или 'или' перед 'armor class'"},
        // An unknown name lists the names close to it, in any of the lists.
        {"хитрол>=2", 0, "неизвестное поле 'хитрол'; похожие: хитролл"},
        {"levl<5", 0, "неизвестное поле 'levl'; похожие: level"},
        {"armour class<=-5", 0, "неизвестное поле 'armour class'; похожие: armor class"},
        {"вес>1 и прочнсть>5", 8, "неизвестное поле 'прочнсть'; похожие: прочность"},
        {"hitrol>1", 0, "неизвестное поле 'hitrol'; похожие: hitroll"},
        {"s_spel<0", 0, "неизвестное поле 's_spel'; похожие: s_spell"},
        {"xyzzy>1", 0, "неизвестное поле 'xyzzy'"},
        {"версий~2", 6, "поле 'версий' числовое: ожидалось >=, <=, >, <, = или !="},
        {"версий>=много", 8, "ожидалось число, а не 'много'"},
        {"все(", 4, "ожидалось сравнение после '('"},
        {"все(хитролл>=2", 3, "незакрытая скобка"},
        {"все(хитролл>=2 кольцо)", 15, "ожидалось 'и', 'или' или ')' перед 'кольцо'"},
        {"все хитролл>=2", 4, "ожидалось 'и' или 'или' перед 'хитролл'"},
        {std::string(101, '(') + "x" + std::string(101, ')'), 100, "слишком глубокая вложенность"},
        {std::string("не ") + std::string(150, '('), 102, "слишком глубокая вложенность"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const ParsedQuery parsed = parseQuery(cp(c.query));
        ASSERT_TRUE(parsed.error);
        EXPECT_FALSE(parsed.query);
        EXPECT_EQ(parsed.error->position, c.position);
        EXPECT_EQ(cp1251ToUtf8(parsed.error->message), c.message);
    }
}

TEST(Query, TheErrorTextCountsCharactersFromOne) {
    const ParsedQuery parsed = parseQuery(cp("хитролл>=2 и"));
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(cp1251ToUtf8(queryErrorText(*parsed.error)),
              "Ошибка в запросе, знак 13: ожидалось сравнение после 'и'");
    // As an operation says it: the player's query is bad input.
    EXPECT_EQ(parsed.outcome().kind, Outcome::Kind::BadInput);
    EXPECT_EQ(cp1251ToUtf8(parsed.outcome().text),
              "Ошибка в запросе, знак 13: ожидалось сравнение после 'и'");
}

// Every name of the lists reads as a name, in any letter case: "!=" takes a number, a text and a
// yes or no alike.
TEST(Query, EveryKnownNameReads) {
    const auto& names = Query::knownNames();
    for (std::string expected :
         {"уровень", "level", "урон", "damage", "армор класс", "armor class", "AC", "хп", "здоровье", "hp",
          "аффект", "affected_by", "s_para", "save vs paralysis"})
        EXPECT_NE(std::find(names.begin(), names.end(), cp(expected)), names.end()) << expected;
    for (const auto& name : names) {
        SCOPED_TRACE(cp1251ToUtf8(name));
        std::string upper = name;
        for (char& c : upper)
            c = static_cast<char>(foldCaseCp1251(static_cast<unsigned char>(c)));
        for (const auto& typed : {name, upper}) {
            const ParsedQuery parsed = parseQuery(typed + "!=1");
            EXPECT_FALSE(parsed.error) << cp1251ToUtf8(parsed.error->message);
        }
    }
}

// A compiled query tests items without allocating: its texts are folded once, when it is read, and
// the items' texts are compared byte by byte.
TEST(Query, TestingAnItemAllocatesNothing) {
    const ParsedQuery parsed =
        parseQuery(cp("(уровень>=5 или вес<2 или цена!=50 или рента>1 или прочность<=100 или урон>1) и "
                      "(тип~бро или класс=\"длинные лезвия\" или слот~палец или свойство=личное или "
                      "эффект~невидим или сопротивление=огню) и не артефакт=нет или armor class<=-5 и "
                      "хитролл>=0 или аффект~sanct или кольцо и \"mail chain\""));
    ASSERT_TRUE(parsed.query) << cp1251ToUtf8(parsed.error->message);
    const Query& query = *parsed.query;
    const auto& all = items(); // made before the count
    const long before = g_allocations.load();
    int selected = 0;
    for (int round = 0; round < 100; ++round)
        for (const auto& f : all)
            selected += query.matches(f.item) ? 1 : 0;
    EXPECT_EQ(g_allocations.load() - before, 0);
    EXPECT_EQ(selected, 100 * 3); // the ring, the staff and the mail
}
