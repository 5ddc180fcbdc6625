// SPDX-License-Identifier: GPL-3.0-or-later
// The changed parameters as the parameter selector lists them: the name the selector shows and the
// text the game writes for the parameter in its "ИзменЯет <параметр> на N." lines, which the
// search looks for in a record. The search's selector and the item queries both read this list.
#pragma once

#include "core/text/Cp1251.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace zd {

struct TableRow {
    std::string_view display; // what the selector shows
    std::string_view key;     // what is looked for in the base
};

// A row of a fixed list in Windows-1251 bytes, made at compile time: ZD_TABLE_ROW("shown", "key").
struct LiteralRow {
    Cp1251Literal<64> display;
    Cp1251Literal<64> key;
};
#define ZD_TABLE_ROW(display, key)                                                                           \
    zd::LiteralRow {                                                                                         \
        zd::widenLiteral<64>(zd::W(display)), zd::widenLiteral<64>(zd::W(key))                               \
    }

// The rows of such a list as views of their bytes.
template <std::size_t N> std::array<TableRow, N> tableViews(const std::array<LiteralRow, N>& rows) {
    std::array<TableRow, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = {rows[i].display.view(), rows[i].key.view()};
    return out;
}

const std::array<TableRow, 20>& ParameterTable();

// Whether a lower value is the better one for the parameter a text names (a parameter's name, or
// a whole "ИзменЯет" line): armour class and the saving throws, whose lowering the result pane
// shows in the colour of a gain ("ИзменЯет армор класс на -5." is bright green).
bool lowerIsBetter(std::string_view text);

} // namespace zd
