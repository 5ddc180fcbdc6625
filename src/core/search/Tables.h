// The fixed tables of the query controls: item types (searched in a record's second line) and
// changed parameters (as the game words them), each with the name the selector shows.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zd {

struct TableRow {
    std::string_view display; // what the selector shows
    std::string_view key;     // what is looked for in the base
};

const std::array<TableRow, 33>& ItemTypeTable();
const std::array<TableRow, 20>& ParameterTable();

// The row whose display name equals the text exactly, or -1.
int itemTypeRow(std::string_view text);
int parameterRow(std::string_view text);

// The parameter field after choosing parameter row `row` of the selector: the row's key in double
// quotes, after one blank when the field is not empty. A row outside the table appends nothing.
std::string statlistChange(std::string_view statText, int row);

// Whether the thickness boxes are enabled for a text of the type selector.
bool thicknessEnabled(std::string_view tipText);

} // namespace zd
