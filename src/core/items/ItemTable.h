// SPDX-License-Identifier: GPL-3.0-or-later
// The items of a base, loaded by one streaming read, and their export as JSON, CSV or an HTML page.
#pragma once

#include "core/items/Item.h"

#include "core/storage/Workspace.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

struct LoadedItems {
    std::vector<Item> items; // in base order; empty records are left out
    bool readWhole = true;   // false when the base could not be read to its end
};

// Reads the base once and parses every record. A name that does not name a file of the folder
// reads as no base.
// A base of several megabytes is parsed in two parts at once; `parts` 1 or 2 decides it instead
// (the items are the same either way).
LoadedItems LoadItems(const Workspace& ws, const std::string& baseName, unsigned parts = 0);

// The items whose records begin at `offsets` (in base order, as a search gives them): the table
// of a search's records. Offsets that begin no item are passed over.
std::vector<Item> itemsAt(std::vector<Item> items, const std::vector<std::uint64_t>& offsets);

// The lines of record number `index` (from 1, as Item::index counts), read afresh from the base;
// empty when the base no longer has it.
std::vector<std::string> RecordLinesAt(const Workspace& ws, const std::string& baseName, std::uint64_t index);

enum class ExportFormat { Json, Csv, Html };
// "json", "csv", "html"; false for any other name.
bool exportFormatFromName(std::string_view name, ExportFormat& format);

// The changed parameters that the items change by a number, in the order they first appear:
// one column each in a table or a CSV export.
std::vector<std::string> changedParameters(const std::vector<Item>& items);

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
