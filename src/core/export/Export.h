// SPDX-License-Identifier: GPL-3.0-or-later
// The items of a base written out as JSON, CSV or an HTML page, from a table in hand or from the
// base read as a stream.
#pragma once

#include "core/items/Item.h"
#include "core/storage/Workspace.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

enum class ExportFormat { Json, Csv, Html };
// "json", "csv", "html"; false for any other name.
bool exportFormatFromName(std::string_view name, ExportFormat& format);

// Writes the items in `format`, UTF-8, piece by piece to `out`.
// JSON: one array of objects in the items' order; a key whose line the record lacks is left out.
// CSV (RFC 4180): a byte-order mark (spreadsheet programs then read UTF-8), a header row, one row
// per item; lists joined with "; "; one column per changed parameter with its summed value.
// HTML: one page that needs nothing else (its style and script inside it, HtmlPage.h): the CSV's
// columns in a table, rows in the items' order, of which it draws only those in sight, that sorts
// by a clicked header and narrows by the words typed into its filter; a clicked row shows the
// item's record lines coloured as the result pane colours them. Without the base (this form) the
// page has no record lines to show.
void ExportItems(const std::vector<Item>& items, ExportFormat format,
                 const std::function<void(std::string_view)>& out);
// Every record of the base (or those `select` takes) written in `format` as ExportItems writes
// their items, the base read as a stream: one record is held at a time, not the table. CSV reads
// the base twice (the parameters present make its header); HTML reads it twice too (the rows, then
// the lines of their records), holding only the record numbers and a hash of each name.
// Returns the number of items written; when it is 0 nothing at all was written.
std::uint64_t ExportBase(const Workspace& ws, const std::string& baseName, ExportFormat format,
                         const std::function<void(std::string_view)>& out,
                         const std::function<bool(const Item&)>& select = {});

// The same, with the base the items were loaded from: the HTML page takes the lines of the items'
// records from it, read once more from start to end, keeping only the records of these items (a
// record whose name is no longer the item's, the base having changed since, is left out).
void ExportItems(const Workspace& ws, const std::string& baseName, const std::vector<Item>& items,
                 ExportFormat format, const std::function<void(std::string_view)>& out);

} // namespace zd
