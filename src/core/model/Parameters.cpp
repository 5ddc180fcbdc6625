// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/model/Parameters.h"

#include "core/text/Cp1251.h"
#include "core/text/Text.h"

namespace zd {

namespace {

#define ROW ZD_TABLE_ROW

// The twenty rows the parameter selector lists. Each row pairs a shown name with a key, and the
// key may differ from the name, as in a case form of the word or an English text. The item queries
// tie a row to a game parameter by finding its key inside that parameter's name.
constexpr std::array<LiteralRow, 20> kParameters = {
    ROW("сила", "силу"),
    ROW("сложение", "сложение"),
    ROW("проворность", "проворность"),
    ROW("интеллект", "интеллект"),
    ROW("мудрость", "мудрость"),
    ROW("удача", "удачу"),
    ROW("привлекательность", "привлекательность"),
    ROW("кровь", "кровь"),
    ROW("мана", "магию"),
    ROW("хп", "здоровье"),
    ROW("хитролл", "хитролл"),
    ROW("дамроллл", "дамролл"),
    ROW("AC", "армор класс"),
    ROW("движение", "движение"),
    ROW("аффект", "affected"),
    ROW("s_spell", "save vs spell"),
    ROW("s_poison", "save vs poison"),
    ROW("s_rod", "save vs rod"),
    ROW("s_breath", "save vs breath"),
    ROW("s_para", "save vs paralysis"),
};
#undef ROW

} // namespace

// The views are made once, on the first call, and they point into kParameters. That table lives
// for the whole program, so the returned array stays valid.
const std::array<TableRow, 20>& ParameterTable() {
    static const auto table = tableViews(kParameters);
    return table;
}

// Plain containment is used, so both a bare name and a whole line qualify; "save vs rod" holds
// "save".
bool lowerIsBetter(std::string_view text) {
    return contains(text, W("армор")) || contains(text, "save");
}

} // namespace zd
