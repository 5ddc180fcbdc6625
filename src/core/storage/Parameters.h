// The changed parameters as the parameter selector lists them: the name the selector shows and the
// text the game writes for the parameter in its "ИзменЯет <параметр> на N." lines, which the
// search looks for in a record. The search's selector and the item queries both read this list.
#pragma once

#include <array>
#include <string_view>

namespace zd {

struct TableRow {
    std::string_view display; // what the selector shows
    std::string_view key;     // what is looked for in the base
};

const std::array<TableRow, 20>& ParameterTable();

} // namespace zd
