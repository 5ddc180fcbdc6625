// SPDX-License-Identifier: GPL-3.0-or-later
// The item table as one HTML page that needs nothing beside it: its style and script are inside it,
// its texts are UTF-8, and it asks no network for anything.
//
// The page is written as a stream and holds its table as data, not as HTML rows, in the order: the
// rows, then the names of the parameter columns with each column's longest text and the script,
// then the lines of the records as a JSON object (record number to lines, each line led by the
// digit of its colour) and last the page's size, once it is known. The script runs before the
// records' lines are read, so the table is drawn while the browser still reads them. It draws only
// the rows in sight (a base of a hundred thousand items makes a page of a few thousand elements),
// sorts by a clicked header, narrows by the words typed into its filter and shows the lines of a
// clicked row's record in the colours of the result pane. Every text from a record is JSON in a
// script element of its own, with "<", ">" and "&" written as \u escapes so that no text can end
// that element, and reaches the document only as textContent.
//
// The rows are a JSON array of blocks of kPageBlockRows rows (the last one shorter), written a
// column at a time: the browser reads every byte before the script before it can draw anything
// (about 65 ns a byte in chromium), so the rows are kept small, and the script decodes a block's
// column only when it draws, sorts or narrows by it. A block is
//   [rows, [texts shared from this block on], column 0, column 1, ...]
// with the CSV's fixed columns first, then the parameters' columns; a column with no cell in the
// block is 0 and those after the block's last cell are left out. A column is a string of codes, or
// an array of that string followed by the texts it takes in turn. A code is an unsigned number
// written with the 90 printable ASCII characters other than " & < > \ (kPageDigits) in base 45,
// lowest digit first: a digit among the first 45 ends the number, one among the last 45 (its
// value 45 less) is followed by more. A code's two lowest bits say what the cells are, the rest
// (code / 4) being p:
//   0  p empty cells;
//   1  a whole number, zigzag-coded (0, -1, 1, -2 ... as 0, 1, 2, 3 ...), of magnitude below
//      2^48 so that the browser holds it exactly; in the record number's column the difference
//      from the block's previous such number (the first from 0);
//   2  a text that is shared text p;
//   3  p = 0: a number kept as the column's next text (a fraction, or too big to be exact as a
//      browser's number); p > 0: a text of p pieces joined by spaces, each piece a code of its
//      own: 2q for shared text q, 1 for the column's next text.
// The shared texts are those of all blocks' lists, in order; a text or a word enters the list the
// second time the writer sees it (at most kPageSharedTexts of them), so unique names cost their
// unique words only.
//
// The address may carry what the page shows first, after "#", as key=value pairs joined by "&"
// (values percent-encoded): sort=<a header's data-key> sorts by that column, dir=desc reverses it,
// filter=<words> fills the filter box, open=<record number> shows that record. The page writes the
// player's own sorting, filtering and opening back there, so a reload or a bookmark keeps them.
#pragma once

#include "core/items/Item.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The rows of one block of the page's data; the texts it shares; the digits of its codes.
inline constexpr std::size_t kPageBlockRows = 4096;
inline constexpr std::size_t kPageSharedTexts = 65536;
inline constexpr std::string_view kPageDigits =
    " !#$%'()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~";
static_assert(kPageDigits.size() == 90);

// A page written piece by piece to `out`: the rows in the order given, then the records' lines,
// then the end. What is held is one block of rows (encoded), the shared texts and a fixed table of
// the hashes of texts seen once.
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
    // One column's cells of the block being gathered.
    struct Column {
        std::string codes;
        std::string texts;      // JSON strings, each led by a comma
        std::size_t filled = 0; // the block's rows this column has accounted for
        std::int64_t base = 0;  // the last whole number written (the record number's column)
        std::size_t longest = 0;
    };
    void put(std::string_view text);
    void cell(std::size_t column, std::string_view text, bool number);
    void text(Column& c, std::string_view text);
    // The shared text's number, when it is shared or becomes shared now; -1 otherwise.
    std::int64_t shared(std::string_view text);
    void endBlock();

    std::function<void(std::string_view)> m_out;
    // The columns after the fixed ones: the parameters' names, and "Версий" at m_versionsColumn
    // once a row has versions.
    std::vector<std::string> m_params;
    std::size_t m_versionsColumn = SIZE_MAX;
    std::string m_piece;
    std::uint64_t m_bytes = 0, m_rows = 0;
    bool m_recordsDone = false;
    std::vector<Column> m_columns;
    std::size_t m_blockRows = 0;
    std::string m_newShared; // this block's new shared texts, as JSON strings led by commas
    std::deque<std::string> m_sharedTexts;
    std::unordered_map<std::string_view, std::uint32_t> m_shared;
    std::unique_ptr<std::array<std::uint64_t, 1 << 17>> m_seen; // by hash: a text seen once
    std::vector<std::pair<std::size_t, std::string>> m_pieces;  // scratch of text()
};

// The whole page of the items, in their order, with the lines of their records from the base at
// `basePath` (none for an empty path).
void writeHtmlPage(const std::vector<Item>& items, const std::string& basePath,
                   const std::function<void(std::string_view)>& out);

} // namespace zd
