// SPDX-License-Identifier: GPL-3.0-or-later
// The data of an exported HTML page read back by readers written here, apart from the writer: the
// JSON of its script elements (\u escapes included, so that an escape the page writes wrongly
// shows as a different text) and its table, decoded from the blocks of coded columns as the
// page's script decodes them. A page that does not read as the layout says throws PageDataError.
// Header only, with no test framework: the window tests read exported pages too.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zd::test {

// Thrown by JsonReader and readPageTable whenever the page does not follow the layout. The message
// names what was expected and, for JSON, the offset and up to 40 characters from there.
struct PageDataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A JSON value: a number keeps its text.
struct Json {
    // Bool only ever stands for true, because the reader knows no word but true and null and keeps
    // no value for either.
    enum class Kind { Null, Number, String, Array, Object, Bool } kind = Kind::Null;
    // A number's text is kept exactly as written and is not checked; readPageTable converts it
    // with std::stoull where it needs the value.
    std::string text; // a number's or a string's (UTF-8)
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // Searches linearly in written order, so with duplicate keys the first one wins. Returns
    // nullptr when the key is absent or the value is not an object, whose members list stays
    // empty.
    const Json* member(std::string_view key) const {
        for (const auto& [k, v] : members)
            if (k == key) return &v;
        return nullptr;
    }
};

// A recursive-descent reader over a view of the text, which must outlive the reader. m_at is the
// offset reached so far, and every error reports it.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : m_text(text) {}

    // The whole text must hold exactly one value; blanks may follow it, but any other character
    // fails.
    Json read() {
        Json v = value();
        skipBlanks();
        if (m_at != m_text.size()) fail("text after the value");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw PageDataError(what + " at " + std::to_string(m_at) + ": " +
                            std::string(m_text.substr(m_at < m_text.size() ? m_at : m_text.size(), 40)));
    }
    Json value() {
        skipBlanks();
        Json v;
        if (m_at >= m_text.size()) fail("no value");
        const char c = m_text[m_at];
        if (c == '{') {
            v.kind = Json::Kind::Object;
            ++m_at;
            // An immediate '}' makes an empty object. Otherwise pairs follow, separated by commas;
            // a trailing comma fails, because string() then expects a quote.
            if (!take('}')) {
                do {
                    skipBlanks();
                    std::string key = string();
                    expect(':');
                    v.members.emplace_back(std::move(key), value());
                } while (take(','));
                expect('}');
            }
        } else if (c == '[') {
            v.kind = Json::Kind::Array;
            ++m_at;
            if (!take(']')) {
                do
                    v.items.push_back(value());
                while (take(','));
                expect(']');
            }
        } else if (c == '"') {
            v.kind = Json::Kind::String;
            v.text = string();
        } else if (m_text.substr(m_at, 4) == "true" || m_text.substr(m_at, 4) == "null") {
            v.kind = c == 't' ? Json::Kind::Bool : Json::Kind::Null;
            m_at += 4;
        } else {
            v.kind = Json::Kind::Number;
            // A number is the longest run of sign, dot, exponent and digit characters, with no
            // check of its form, so "1-2" is kept as that text.
            while (m_at < m_text.size() &&
                   std::string_view("-+.eE0123456789").find(m_text[m_at]) != std::string_view::npos)
                v.text += m_text[m_at++];
            if (v.text.empty()) fail("no value");
        }
        return v;
    }
    // Bytes other than escapes and quotes pass through unchanged, so UTF-8 stays as it is. A raw
    // byte below 0x20 fails, and so does text ending before the closing quote.
    std::string string() {
        expect('"');
        std::string out;
        while (m_at < m_text.size() && m_text[m_at] != '"') {
            char c = m_text[m_at++];
            if (static_cast<unsigned char>(c) < 0x20) fail("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size()) fail("an escape at the end");
            c = m_text[m_at++];
            if (c != 'u') {
                if (std::string_view("\"\\/bfnrt").find(c) == std::string_view::npos)
                    fail("an unknown escape");
                out += c == 'n'   ? '\n'
                       : c == 't' ? '\t'
                       : c == 'r' ? '\r'
                       : c == 'b' ? '\b'
                       : c == 'f' ? '\f'
                                  : c;
                continue;
            }
            if (m_at + 4 > m_text.size()) fail("a short \\u escape");
            const unsigned cp =
                static_cast<unsigned>(std::stoul(std::string(m_text.substr(m_at, 4)), nullptr, 16));
            m_at += 4;
            if (cp < 0x80) {
                out += static_cast<char>(cp);
            } else if (cp < 0x800) {
                out += static_cast<char>(0xC0 | (cp >> 6));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (cp >> 12));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        expect('"');
        return out;
    }
    // Only spaces and newlines count as blanks, so a tab or carriage return between tokens fails.
    void skipBlanks() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n'))
            ++m_at;
    }
    // Skips blanks first, so blanks are allowed before every comma, colon and closing bracket.
    bool take(char c) {
        skipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected '") + c + "'");
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

// The JSON of the page's script element of that id.
inline Json pageData(const std::string& page, std::string_view id) {
    // The opening tag must match this exact attribute order and quoting. The element's content
    // ends at the first </script> after it and is read as JSON without HTML unescaping.
    const std::string open = "<script type=\"application/json\" id=\"" + std::string(id) + "\">";
    const std::size_t start = page.find(open);
    if (start == std::string::npos) throw PageDataError("no script " + std::string(id));
    const std::size_t end = page.find("</script>", start + open.size());
    if (end == std::string::npos) throw PageDataError("script " + std::string(id) + " not closed");
    return JsonReader(std::string_view(page).substr(start + open.size(), end - start - open.size())).read();
}

// A cell of the page's table: a number or a text (UTF-8), empty where the record lacks the line.
struct PageCell {
    bool number = false;
    std::string text;
    bool operator==(const PageCell& o) const { return number == o.number && text == o.text; }
};

struct PageTable {
    std::vector<std::string> columns;        // the headers' data-keys, then the parameters
    std::vector<std::uint64_t> longest;      // each column's longest text, as the page says it
    std::vector<std::vector<PageCell>> rows; // a cell per column

    // The cells of the row of that record number; empty when none.
    std::vector<PageCell> rowOf(std::string_view index) const {
        for (const auto& row : rows)
            if (!row.empty() && row[0].text == index) return row;
        return {};
    }
};

// The table's columns and rows, decoded from the page's data (the layout is HtmlPage.h's).
inline PageTable readPageTable(const std::string& page) {
    // kFixed is the number of header columns before the parameters. kBlock is the number of rows
    // that every block except the last must hold.
    constexpr std::size_t kFixed = 29, kBlock = 4096;
    PageTable table;
    // Every occurrence of data-key=" anywhere in the page counts as a header, in page order. The
    // parameter names from the page data are then appended after the fixed columns.
    for (std::size_t at = page.find("data-key=\""); at != std::string::npos;
         at = page.find("data-key=\"", at + 1)) {
        const std::size_t start = at + 10;
        table.columns.push_back(page.substr(start, page.find('"', start) - start));
    }
    if (table.columns.size() != kFixed) throw PageDataError("not the fixed columns in the headers");
    const Json about = pageData(page, "page");
    for (const Json& p : about.member("params")->items)
        table.columns.push_back(p.text);
    for (const Json& w : about.member("longest")->items)
        table.longest.push_back(std::stoull(w.text));
    // The digits: the printable ASCII letters but " & < > \, the first 45 ending a number.
    int digit[128];
    int n = 0;
    // Printable ASCII from 0x20 to 0x7E is 95 characters; removing the five excluded ones leaves
    // 90. Digits are numbered in character order, so space is 0, '!' is 1 and '#' is 2.
    for (int c = 0; c < 128; ++c)
        digit[c] = c >= 0x20 && c < 0x7F &&
                           std::string_view("\"&<>\\").find(static_cast<char>(c)) == std::string_view::npos
                       ? n++
                       : -1;
    if (n != 90) throw PageDataError("the digits");
    // Shared texts accumulate across blocks, so a code in a later block may refer to a text listed
    // in an earlier one.
    std::vector<std::string> shared;
    const Json blocks = pageData(page, "rows");
    // Each block is [row count, array of new shared texts, then one data item per column in header
    // order].
    for (std::size_t b = 0; b < blocks.items.size(); ++b) {
        const Json& block = blocks.items[b];
        if (block.kind != Json::Kind::Array || block.items.size() < 2)
            throw PageDataError("block " + std::to_string(b));
        const std::size_t count = std::stoull(block.items[0].text);
        // The last block may hold from 1 to kBlock rows; every block before it must hold exactly
        // kBlock.
        if (count == 0 || count > kBlock || (b + 1 < blocks.items.size() && count != kBlock))
            throw PageDataError("the rows of block " + std::to_string(b));
        for (const Json& s : block.items[1].items)
            shared.push_back(s.text);
        // A block may carry fewer columns than there are headers; the missing trailing columns
        // stay as empty cells from the resize below.
        if (block.items.size() - 2 > table.columns.size())
            throw PageDataError("more columns than headers in block " + std::to_string(b));
        const std::size_t first = table.rows.size();
        table.rows.resize(first + count, std::vector<PageCell>(table.columns.size()));
        for (std::size_t column = 0; column + 2 < block.items.size(); ++column) {
            const Json& data = block.items[column + 2];
            // A plain number 0 marks a column with no cells at all in this block.
            if (data.kind == Json::Kind::Number && data.text == "0") continue;
            // A string is the codes alone. An array holds the codes first and then literal texts,
            // which text() takes in order starting from index 1.
            const std::string& codes = data.kind == Json::Kind::String ? data.text : data.items.at(0).text;
            std::size_t at = 0, next = 1, row = 0;
            std::int64_t base = 0;
            // Reads a base-45 number, least significant digit first. A digit of 45 or more adds
            // (d-45)*scale and continues; a digit under 45 ends the number. For example, digits 50
            // then 3 give 5 + 3*45 = 140.
            auto code = [&] {
                std::uint64_t v = 0, scale = 1;
                while (true) {
                    if (at >= codes.size()) throw PageDataError("a code cut short");
                    const auto c = static_cast<unsigned char>(codes[at++]);
                    const int d = c < 128 ? digit[c] : -1;
                    if (d < 0) throw PageDataError("not a digit in the codes");
                    if (d < 45) return v + static_cast<std::uint64_t>(d) * scale;
                    v += static_cast<std::uint64_t>(d - 45) * scale;
                    scale *= 45;
                }
            };
            auto text = [&]() -> const std::string& {
                if (data.kind != Json::Kind::Array || next >= data.items.size())
                    throw PageDataError("a text missing");
                return data.items[next++].text;
            };
            auto put = [&](bool number, std::string value) {
                if (row >= count) throw PageDataError("more cells than rows");
                table.rows[first + row++][column] = PageCell{number, std::move(value)};
            };
            while (at < codes.size()) {
                // The low two bits of a code choose its kind and p = x/4 is its argument. For
                // example, 140 is kind 0 with p = 35, which leaves the next 35 rows empty.
                const std::uint64_t x = code();
                const std::uint64_t p = x / 4;
                switch (x % 4) {
                case 0:
                    if (p == 0 || row + p > count) throw PageDataError("empty cells beyond the block");
                    row += p;
                    break;
                case 1: {
                    // p is decoded zigzag-style: 0→0, 1→-1, 2→1, 3→-2. Column 0 stores
                    // differences, summed in base, so decoded values 5, 1, 1 give record numbers
                    // 5, 6, 7.
                    std::int64_t v =
                        p % 2 ? -static_cast<std::int64_t>((p + 1) / 2) : static_cast<std::int64_t>(p / 2);
                    if (column == 0) v = base += v;
                    put(true, std::to_string(v));
                    break;
                }
                case 2:
                    if (p >= shared.size()) throw PageDataError("a shared text missing");
                    put(false, shared[p]);
                    break;
                // With p = 0, the next literal text becomes a number cell, kept as text. With p >
                // 0, p piece codes follow: 1 takes the next literal text, an even q takes
                // shared[q/2], and the pieces are joined by single spaces.
                default:
                    if (p == 0) {
                        put(true, text());
                    } else {
                        std::string joined;
                        for (std::uint64_t k = 0; k < p; ++k) {
                            const std::uint64_t q = code();
                            if ((q % 2 && q != 1) || (q % 2 == 0 && q / 2 >= shared.size()))
                                throw PageDataError("a piece code");
                            if (k) joined += ' ';
                            joined += q == 1 ? text() : shared[q / 2];
                        }
                        put(false, std::move(joined));
                    }
                }
            }
            // Every literal text of the column must be consumed; any left unread fail.
            if (data.kind == Json::Kind::Array && next != data.items.size())
                throw PageDataError("texts left over");
        }
    }
    return table;
}

} // namespace zd::test
