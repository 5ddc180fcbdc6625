// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed tables of the query controls: item types (searched in a record's second line) and
// changed parameters (as the game words them; the list itself is storage/Parameters.h, which the
// item queries read too), each with the name the selector shows.
#pragma once

#include "core/model/Parameters.h"

#include <array>
#include <string>
#include <string_view>

namespace zd {

const std::array<TableRow, 33>& ItemTypeTable();

// The row whose display name equals the text exactly, or -1.
int itemTypeRow(std::string_view text);
int parameterRow(std::string_view text);

// The parameter field after choosing parameter row `row` of the selector: the row's key in double
// quotes, after one blank when the field is not empty. A row outside the table appends nothing.
std::string statlistChange(std::string_view statText, int row);

// Whether the thickness boxes are enabled for a text of the type selector.
bool thicknessEnabled(std::string_view tipText);

} // namespace zd
