// SPDX-License-Identifier: GPL-3.0-or-later
// An item's fields as the table exports (CSV, the HTML page) write them: the fixed columns, then
// one per changed parameter.
#pragma once

#include "core/items/Item.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

struct ExportField {
    std::string text;    // Windows-1251; empty when the record lacks the line
    bool number = false; // the text is a number (a count, a level, a parameter's sum)
};
using ExportRow = std::vector<ExportField>;

// The keys of the fixed columns, as the CSV header names them.
inline constexpr std::array<std::string_view, 29> kExportColumns = {
    "index",           "name",         "kind",       "wear",         "properties",    "weight",
    "price",           "level_min",    "level_max",  "rent",         "durability",    "weapon_class",
    "damage_min",      "damage_max",   "damage_avg", "charges_left", "charges_total", "charges_level",
    "charges_spell",   "spells_level", "spells",     "skills",       "effects",       "resists",
    "vulnerabilities", "artefact",     "thickness",  "comments",     "other"};
// The fixed column that says whether the item is an artefact ("true" or empty).
inline constexpr std::size_t kArtefactColumn = 25;
static_assert(kExportColumns[kArtefactColumn] == "artefact");

// The fixed columns, then one per parameter of `params`: its summed value when the item changes it
// by a number, its texts (joined with "; ") for "affected_by".
ExportRow exportRow(const Item& item, const std::vector<std::string>& params);
// The same into `row`, whose fields are written over (a row of 100,000 keeps its room).
void exportRow(const Item& item, const std::vector<std::string>& params, ExportRow& row);

// A Windows-1251 text as a JSON string (UTF-8). With `inScript` "<", ">" and "&" are escaped too,
// so that the string can stand inside an HTML script element ("</script>" and "<!--" cannot
// appear in it).
std::string jsonString(std::string_view cp1251, bool inScript = false);
// The same, appended to `out`.
void appendJsonString(std::string& out, std::string_view cp1251, bool inScript = false);

// A number as the exports write it: at most ten significant digits, no trailing zeros.
std::string exportNumber(double v);

} // namespace zd
