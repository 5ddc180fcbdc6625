// SPDX-License-Identifier: GPL-3.0-or-later
// The item queries on any text. Input: the query text, then a base whose records are tried with it
// beside a few fixed items of every line shape, separated by the part separator.
//
// Reading ends with a query or with an error that stands inside the text (at its end at most) and
// says something; a query that reads tests every item, the same way every time, and its negation
// "не (…)" answers the opposite for each, unless the one more level of nesting is refused.

#include "FuzzSupport.h"

#include "core/items/Item.h"
#include "core/query/Query.h"
#include "core/storage/Base.h"
#include "core/text/Cp1251.h"

using namespace zd;
using namespace zd::fuzz;

namespace {

Item itemOf(const std::vector<std::string>& lines) {
    Record r;
    for (const auto& l : lines)
        r.add(l);
    return parseItem(r, 1);
}

std::vector<std::string> cpLines(std::initializer_list<const char*> utf8) {
    std::vector<std::string> out;
    for (const char* l : utf8) {
        std::string line;
        utf8ToCp1251(l, line);
        out.push_back(line);
    }
    return out;
}

const std::vector<Item>& fixedItems() {
    static const std::vector<Item> items = {
        itemOf(cpLines(
            {"Предмет 'ring silver кольцо серебрЯное'", " это броня, эту вещь можно одеть на палец.",
             "Особые свойства: волшебное нельзЯ_плохим", "Вес: 1, стоимость: 250, уровень: 12.",
             "Хранение этой вещи будет стоить 25 монет в день.", "Прочность: 40.", "ИзменЯет хитролл на 2.",
             "ИзменЯет армор класс на -5.", "Дает сопротивлЯемость к огню"})),
        itemOf(cpLines({"Предмет 'staff oak посох дубовый'",
                        " это оружие, эту вещь можно взЯть в правую руку или взЯть в обе руки.",
                        "Особые свойства: личное", "Вес: 8, стоимость: 700, уровень: 12-20.",
                        "Вы не сможете хранить эту вещь.", "ИзменЯет хитролл на 1.",
                        "ИзменЯет хитролл на +2.", "ИзменЯет affected_by на sanctuary.",
                        "Дает постоЯнный эффект: detect_invis", "ОтноситсЯ к классу 'длинные лезвиЯ'.",
                        "Наносит врагу от 3 до 18 единиц повреждений (в среднем 10.5).", "Это артефакт!"})),
        itemOf(cpLines({"Предмет 'mail chain кольчуга'", " это броня, эту вещь можно одеть на тело.",
                        "Особые свойства: нет", "Вес: 15, стоимость: 400, уровень: 8.",
                        "ИзменЯет армор класс на -12.", "ИзменЯет save vs spell на -2."})),
        itemOf(cpLines({"flask фляга"})),
        itemOf({}),
    };
    return items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = splitParts(data, size, 2);
    const std::string& text = parts[0];
    const ParsedQuery parsed = parseQuery(text);
    FUZZ_CHECK(parsed.query.has_value() != parsed.error.has_value(), "a query or an error, never both");
    if (parsed.error) {
        FUZZ_CHECK(parsed.error->position <= text.size(), "the error stands inside the text");
        FUZZ_CHECK(!parsed.error->message.empty(), "the error says what was expected");
        FUZZ_CHECK(queryErrorText(*parsed.error).size() > parsed.error->message.size(),
                   "the error text is whole");
        return 0;
    }
    std::vector<Item> items = fixedItems();
    for (const auto& lines : modelRecords(parts[1]))
        items.push_back(itemOf(lines));

    // Wrapped whole in parentheses, a query that reads is one term, whatever it holds.
    const ParsedQuery negated = parseQuery(W("не (").str() + text + ")");
    FUZZ_CHECK(negated.query || negated.error->message == W("слишком глубокая вложенность").view(),
               "the negation of a query that reads reads too");
    for (const auto& item : items) {
        const bool matches = parsed.query->matches(item);
        FUZZ_CHECK(parsed.query->matches(item) == matches, "the same answer every time");
        if (negated.query)
            FUZZ_CHECK(negated.query->matches(item) != matches, "the negation answers the opposite");
    }
    return 0;
}
