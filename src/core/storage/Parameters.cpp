/*
 * Gives callers the parameter list as pairs of views, with its Windows-1251 bytes made at compile
 * time from the twenty rows below. ParameterTable fills its array once and hands every caller the
 * same one.
 */
#include "Parameters.h"

#include "Cp1251.h"

namespace zd {

namespace {

// The Windows-1251 bytes of the list, made at compile time.
struct LiteralRow {
    Cp1251Literal<64> display;
    Cp1251Literal<64> key;
};
#define ROW(display, key)                                                                                    \
    LiteralRow {                                                                                             \
        widenLiteral<64>(W(display)), widenLiteral<64>(W(key))                                               \
    }

// Rows stand in the selector's order. The display name and the searched key differ where the
// game's line uses another form, as "сила" shown and "силу" looked for.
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

const std::array<TableRow, 20>& ParameterTable() {
    // Built on the first call only, once even with callers on several threads. Its views point
    // into kParameters, which lasts as long as the program, so returned rows never dangle.
    static const auto table = [] {
        std::array<TableRow, 20> out{};
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = {kParameters[i].display.view(), kParameters[i].key.view()};
        return out;
    }();
    return table;
}

} // namespace zd
