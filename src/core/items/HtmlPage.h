// The item table as one HTML page that needs nothing beside it: its style and script are inside it,
// its texts are UTF-8, and it asks no network for anything.
//
// The page holds a table with the CSV's columns (each header keeps the CSV's key in data-key), a
// filter box and a pane that shows the lines of the record of a clicked row in the colours of the
// result pane. Everything taken from a record is escaped: the table's cells as HTML text, the record
// lines as JSON in a script element of its own, with "<", ">" and "&" written as \u escapes so that
// no line can end that element.
//
// The address may carry what the page shows first, after "#", as key=value pairs joined by "&"
// (values percent-encoded): sort=<a header's data-key> sorts by that column, dir=desc reverses it,
// filter=<words> fills the filter box, open=<record number> shows that record. The page writes the
// player's own sorting, filtering and opening back there, so a reload or a bookmark keeps them.
#pragma once

#include "Item.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// Writes the page of the items, in their order, piece by piece to `out`. The record lines come from
// the base at `basePath`, read once from start to end, keeping only the records of these items
// whose name is still the item's; an empty path gives a page without record lines.
void writeHtmlPage(const std::vector<Item>& items, const std::string& basePath,
                   const std::function<void(std::string_view)>& out);

} // namespace zd
