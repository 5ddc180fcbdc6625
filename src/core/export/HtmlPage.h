// SPDX-License-Identifier: GPL-3.0-or-later
// The item table as one HTML page that needs nothing beside it: its style and script are inside it,
// its texts are UTF-8, and it asks no network for anything.
//
// The page is written as a stream, row by row, and holds its table as data, not as HTML rows: the
// rows as one JSON array (each row the object of its changed parameters' cells by column number, 0
// for none, then the CSV's fixed columns up to the last that is not empty), then the names of the
// parameter columns and the script, then the lines of the records as a second JSON object (record
// number to lines, each line led by the digit of its colour) and last the page's size, once it is
// known. The script runs before the records' lines are read, so the table is drawn while the
// browser still reads them. It draws only the rows in sight (a base of a hundred thousand items
// makes a page of a few thousand elements), sorts by a clicked header, narrows by the words typed
// into its filter and shows the lines of a clicked row's record in the colours of the result pane.
// Every text from a record is JSON in a script element of its own, with "<", ">" and "&" written
// as \u escapes so that no text can end that element, and reaches the document only as
// textContent.
//
// The address may carry what the page shows first, after "#", as key=value pairs joined by "&"
// (values percent-encoded): sort=<a header's data-key> sorts by that column, dir=desc reverses it,
// filter=<words> fills the filter box, open=<record number> shows that record. The page writes the
// player's own sorting, filtering and opening back there, so a reload or a bookmark keeps them.
#pragma once

#include "core/items/Item.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zd {

// Browsers give up on a page much above this size (the table's data is parsed whole when the
// page opens): past it the export says that a query or the CSV suits better.
inline constexpr std::uint64_t kPageTooBigForBrowsers = std::uint64_t{200} << 20;

// "1,5 МБ": a size as the page and the export say it (Windows-1251).
std::string pageSizeText(std::uint64_t bytes);
// What an export of a page of that size says after it: that browsers do not open such a page.
std::string pageTooBigText(std::uint64_t bytes);

// A page written piece by piece to `out`: the rows in the order given, then the records' lines,
// then the end. Nothing but the names of the parameter columns is held.
class HtmlPageWriter {
public:
    explicit HtmlPageWriter(std::function<void(std::string_view)> out);
    // One row of the table.
    void row(const Item& item);
    // After the last row: the parameters' column names and the script, then the lines of the
    // records of `wanted` (each a record number and the std::hash of its item's name) read from
    // the base at `basePath` once from start to end; a record whose name is no longer the item's
    // (the base changed in between) is left out. An empty path gives none.
    void records(const std::string& basePath, std::vector<std::pair<std::uint64_t, std::size_t>> wanted);
    // The page's size and its end.
    void finish();
    std::uint64_t bytes() const { return m_bytes; }
    std::uint64_t rows() const { return m_rows; }

private:
    void put(std::string_view text);

    std::function<void(std::string_view)> m_out;
    std::vector<std::string> m_params;
    std::string m_piece;
    std::uint64_t m_bytes = 0, m_rows = 0;
    bool m_recordsDone = false;
};

// The whole page of the items, in their order, with the lines of their records from the base at
// `basePath` (none for an empty path).
void writeHtmlPage(const std::vector<Item>& items, const std::string& basePath,
                   const std::function<void(std::string_view)>& out);

} // namespace zd
