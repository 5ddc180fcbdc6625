// SPDX-License-Identifier: GPL-3.0-or-later
// The exported HTML page opened in a real browser (Debian's chromium, headless): the page is written
// from a base, loaded with what its address asks for, or driven by clicks and typing from a page
// around it, and the document the browser ends with is read back.
#include "core/export/Export.h"
#include "core/items/ItemTable.h"

#include "core/export/ExportRow.h"
#include "core/text/Cp1251.h"
#include "support/PageData.h"
#include "support/TempDir.h"
#include "support/VariedItems.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zd;
using zd::test::cp;
using zd::test::cps;
using zd::test::crlf;
using zd::test::rec;
using zd::test::TempDir;

namespace {

// The browser's program, from PATH; empty when it is not installed.
std::string chromium() {
    // Looks in each PATH directory, in order, for an executable file named "chromium" and returns
    // the first one found. With no PATH set, only "/usr/bin" is searched. Empty entries are
    // skipped, not taken as the current directory. For PATH "/a::/b" it tries "/a/chromium" and
    // then "/b/chromium".
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin";
    std::size_t start = 0;
    // Uses `<=` so the last entry, which has no ':' after it, is still tried. When the last entry
    // has been read, start becomes size + 1 and the loop ends.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/chromium";
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Wraps the text in single quotes for the shell that popen runs. Each single quote inside becomes
// '\'' (close, an escaped quote, reopen), so "it's" becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Percent-encoding of everything but letters, digits and "-_.~", as an address carries it.
std::string encoded(std::string_view utf8) {
    // Works byte by byte, so each byte of a multi-byte UTF-8 letter becomes its own %XX, and a
    // space becomes "%20".
    std::string out;
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            char buf[4];
            // Four chars fit '%', two hex digits and the terminator. The cast to unsigned char
            // keeps bytes above 127 from printing as negative values.
            std::snprintf(buf, sizeof buf, "%%%02X", b);
            out += buf;
        }
    }
    return out;
}

// Returns the text between the first `open` and the first `close` after it. For example,
// between("a<b>c</b>", "<b>", "</b>") gives "c". A missing `open` or `close` also gives an empty
// string, so callers cannot tell that case from empty content.
std::string between(const std::string& text, std::string_view open, std::string_view close) {
    const std::size_t start = text.find(open);
    if (start == std::string::npos) return {};
    const std::size_t end = text.find(close, start + open.size());
    if (end == std::string::npos) return {};
    return text.substr(start + open.size(), end - start - open.size());
}

// Returns everything after the first `open`, or an empty string when `open` is absent.
std::string after(const std::string& text, std::string_view open) {
    const std::size_t start = text.find(open);
    return start == std::string::npos ? std::string() : text.substr(start + open.size());
}

// A text of the document as it reads: the serialised document writes "&", "<" and ">" in text as
// references.
std::string unescaped(std::string text) {
    // "&amp;" is replaced last, so "&amp;lt;" reads as "&lt;" and is not turned into "<". Each
    // later search starts one char past the replacement, so the one-char result is never matched
    // again.
    for (const auto& [reference, c] :
         {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&amp;", "&"}})
        for (std::size_t at = text.find(reference); at != std::string::npos;
             at = text.find(reference, at + 1))
            text.replace(at, std::string_view(reference).size(), c);
    return text;
}

// Collects the text after each occurrence of `open` up to the next `close`. When no `close`
// follows, find gives npos and substr takes the rest of the text. The next search starts at at +
// 1, so overlapping occurrences of `open` are all counted.
std::vector<std::string> allBetween(const std::string& text, std::string_view open, std::string_view close) {
    std::vector<std::string> found;
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const std::size_t start = at + open.size();
        found.push_back(text.substr(start, text.find(close, start) - start));
    }
    return found;
}

// What the page shows, read from the document the browser ended with.
struct Shown {
    std::vector<std::string> rows; // the record numbers of the table's rows, top to bottom
    std::string count;             // the count line
    std::string sortedBy;          // the data-key of the header marked as sorted, and its direction
    std::vector<std::string> pane; // the record pane's lines as "colour|text", or its one text
    std::string filter;            // the filter box's text as the document keeps it
};

// Reads what the page shows straight from the serialised document, by text search rather than
// parsing. The count is the text after the span's own '>'. The record pane is read up to the
// page's JSON data script.
Shown shownBy(const std::string& dom) {
    Shown s;
    s.rows = allBetween(between(dom, "<tbody>", "</tbody>"), "<tr data-i=\"", "\"");
    s.count = after(between(dom, "<span id=\"count\"", "</span>"), ">");
    // Walks every <th> tag's attributes up to its first '>'. Only headers that carry aria-sort
    // count, and if several do, the last one wins.
    for (const auto& th : allBetween(dom, "<th ", ">")) {
        if (th.find("aria-sort") == std::string::npos) continue;
        s.sortedBy = between(th, "data-key=\"", "\"") + " " + between(th, "aria-sort=\"", "\"");
    }
    const std::string pane = between(dom, "<div id=\"record\"", "<script type=\"application/json\"");
    // For each pane line, the class suffix up to its closing quote gives the colour, and the text
    // after the tag's '>' gives the line. So `red">Предмет…` becomes "red|Предмет…".
    for (const auto& line : allBetween(pane, "<div class=\"line c-", "</div>")) {
        const std::size_t end = line.find('"');
        s.pane.push_back(line.substr(0, end) + "|" + line.substr(line.find('>') + 1));
    }
    // A pane with no line divs, such as the hint or the not-found note, is kept as its one text.
    if (s.pane.empty()) s.pane.push_back(between(pane, ">", "</div>"));
    return s;
}

// Base order: the record numbers 1 to 5. The stone has no level; the iron ring and the hostile
// record change no hit-roll.
const std::vector<std::string> kSilver =
    cps({"Предмет 'ring silver кольцо серебрЯное'", " это броня, эту вещь можно одеть на палец.",
         "Вес: 1, стоимость: 250, уровень: 12.", "ИзменЯет хитролл на 2.", "(подарок)"});
// Record 2 has level 3 and no hit-roll change.
const std::vector<std::string> kIron =
    cps({"Предмет 'ring iron кольцо железное'", "Вес: 1, стоимость: 5, уровень: 3."});
const std::vector<std::string> kAmulet =
    cps({"Предмет 'amulet амулет'", "Вес: 1, стоимость: 900, уровень: 20.", "ИзменЯет хитролл на 5."});
const std::vector<std::string> kStone = cps({"Предмет 'stone камень'", "ИзменЯет хитролл на -1."});
// Record 5 holds markup in its name and in a line that would run or make elements if the page
// inserted it as HTML. RecordTextStaysText opens this record to check that it does not.
const std::vector<std::string> kHostile =
    cps({"Предмет '<script>document.title=\"injected\"</script>'", "Вес: 2, стоимость: 1, уровень: 7.",
         "<img id=\"injected\" src=\"x\" onerror=\"document.title='injected'\"> & \"</script>"});

class PageInBrowser : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp, so without a browser the page is not written and the test
    // body does not run.
    void SetUp() override {
        m_browser = chromium();
        if (m_browser.empty()) GTEST_SKIP() << "chromium is not installed (./test.sh installs it)";
        writeSmallPage();
    }

    // The five records are joined with CRLF line ends, loaded, and exported as HTML, with each
    // piece appended. Their base order gives record numbers 1 to 5, which every expected row list
    // refers to.
    void writeSmallPage() {
        m_dir.write("b.db",
                    crlf(test::cat({rec(kSilver), rec(kIron), rec(kAmulet), rec(kStone), rec(kHostile)})));
        std::string page;
        ExportItems(m_dir.ws(), "b.db", LoadItems(m_dir.ws(), "b.db").items, ExportFormat::Html,
                    [&](std::string_view piece) { page.append(piece); });
        m_dir.write("page.html", page);
    }

    // The document after the page at that address has loaded and run its scripts.
    std::string dom(const std::string& file, const std::string& hash = {},
                    const std::string& options = {}) const {
        // timeout stops a browser that hangs. A profile inside the temp dir keeps the run apart
        // from any user profile. `options` is spliced in unquoted so that callers can pass flags.
        // stderr is dropped so only the dumped document is read.
        std::string cmd = "timeout 120 " + quote(m_browser) +
                          " --headless --no-sandbox --disable-gpu --no-first-run --disable-breakpad"
                          " --disable-crash-reporter --user-data-dir=" +
                          quote(m_dir.file("profile")) + " " + options + " --dump-dom " +
                          quote("file://" + m_dir.file(file) + (hash.empty() ? "" : "#" + hash)) +
                          " 2>/dev/null";
        std::string out;
        FILE* p = ::popen(cmd.c_str(), "r");
        // If the shell cannot be started, an empty document is returned, and every field that
        // shownBy reads then comes out empty.
        if (p == nullptr) return out;
        std::array<char, 4096> buf{};
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
            out.append(buf.data(), n);
        // A killed or failed browser gives a nonzero status. EXPECT rather than ASSERT still
        // returns whatever was read.
        const int status = ::pclose(p);
        EXPECT_EQ(status, 0) << cmd;
        return out;
    }

    std::string m_browser;
    TempDir m_dir;
};

// The pane's text while no record is open.
const std::vector<std::string> kHint = {"Щёлкните строку таблицы, чтобы увидеть описание предмета."};

} // namespace

TEST_F(PageInBrowser, TheAddressSortsFiltersAndOpens) {
    // The expected pane for record 1: the name in red, plain lines in white, a changed parameter
    // in lime and the last line in blue.
    const std::vector<std::string> silverLines = {
        "red|Предмет 'ring silver кольцо серебрЯное'", "white| это броня, эту вещь можно одеть на палец.",
        "white|Вес: 1, стоимость: 250, уровень: 12.", "lime|ИзменЯет хитролл на 2.", "blue|(подарок)"};
    struct Case {
        const char* name;
        std::string hash;
        std::vector<std::string> rows;
        std::string sortedBy;
        std::string count;
        std::vector<std::string> pane;
    };
    // Traces: descending puts 20(3), 12(1), 7(5), 3(2) before the level-less stone. Hit-roll
    // ascending gives -1(4), 2(1), 5(3), and then the two records without it in base order. By
    // name, record 5's "<" sorts first. The filter "кольцо" with sort by level keeps iron(3)
    // before silver(12).
    const std::vector<Case> cases = {
        {"nothing asked: the base's order", "", {"1", "2", "3", "4", "5"}, "", "Предметов: 5 из 5", kHint},
        // 3 < 7 < 12 < 20 as numbers (as texts "12" < "20" < "3" < "7"); the stone has no level.
        {"a number column",
         "sort=level_min",
         {"2", "5", "1", "3", "4"},
         "level_min ascending",
         "Предметов: 5 из 5",
         kHint},
        {"reversed, the empty cell still last",
         "sort=level_min&dir=desc",
         {"3", "1", "5", "2", "4"},
         "level_min descending",
         "Предметов: 5 из 5",
         kHint},
        {"a changed parameter, by its name",
         "sort=" + encoded("хитролл"),
         {"4", "1", "3", "2", "5"},
         "хитролл ascending",
         "Предметов: 5 из 5",
         kHint},
        {"a text column",
         "sort=name",
         {"5", "3", "2", "1", "4"},
         "name ascending",
         "Предметов: 5 из 5",
         kHint},
        // Letter case aside: "я" typed finds the game's "Я".
        {"filter words, all of them",
         "filter=" + encoded("КОЛЬЦО серебряное"),
         {"1"},
         "",
         "Предметов: 1 из 5",
         kHint},
        {"sorted, filtered and opened",
         "sort=level_min&filter=" + encoded("кольцо") + "&open=1",
         {"2", "1"},
         "level_min ascending",
         "Предметов: 2 из 5",
         silverLines},
        {"a record that is not in the page",
         "open=99",
         {"1", "2", "3", "4", "5"},
         "",
         "Предметов: 5 из 5",
         {"Описания этого предмета нет на странице: в базе его не нашлось, когда страница сохранялась."}},
        {"an unknown column leaves the order",
         "sort=" + encoded("нет такой") + "&dir=desc",
         {"1", "2", "3", "4", "5"},
         "",
         "Предметов: 5 из 5",
         kHint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is a separate browser run that loads the page with the case's address
        // fragment.
        const Shown s = shownBy(dom("page.html", c.hash));
        EXPECT_EQ(s.rows, c.rows);
        EXPECT_EQ(s.sortedBy, c.sortedBy);
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.pane, c.pane);
    }
}

TEST_F(PageInBrowser, RecordTextStaysText) {
    // Record 5 is opened so its name and lines are inserted into both the table and the pane.
    const std::string shown = dom("page.html", "open=5");
    // Neither the name nor the lines ran or made an element.
    EXPECT_NE(shown.find("<title>Таблица предметов</title>"), std::string::npos);
    EXPECT_EQ(shown.find("<img"), std::string::npos);
    // The name cell holds the markup as escaped text, which shows it was inserted as text.
    EXPECT_NE(shown.find(">&lt;script&gt;document.title=\"injected\"&lt;/script&gt;</td>"),
              std::string::npos);
    // shownBy does not unescape, so the pane lines are compared as the serialised references.
    EXPECT_EQ(
        shownBy(shown).pane,
        std::vector<std::string>({"red|Предмет '&lt;script&gt;document.title=\"injected\"&lt;/script&gt;'",
                                  "white|Вес: 2, стоимость: 1, уровень: 7.",
                                  "white|&lt;img id=\"injected\" src=\"x\" "
                                  "onerror=\"document.title='injected'\"&gt; &amp; \"&lt;/script&gt;"}));
}

TEST_F(PageInBrowser, ClicksAndTypingAsAPlayerDoes) {
    // A page around the exported one drives it with the browser's own events and writes down what
    // the page showed after each step (the browser may let one local page reach another only with
    // --allow-file-access-from-files).
    m_dir.write("player.html", R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><pre id="steps"></pre>
<iframe id="page" src="page.html"></iframe>
<script>
document.getElementById('page').onload = function () {
  var d = this.contentDocument, w = this.contentWindow, steps = [];
  // The rows of items: the page may stand empty rows for those out of sight.
  function rows() {
    var r = d.querySelectorAll('#items tbody tr[data-i]'), out = [];
    for (var i = 0; i < r.length; i++) out.push(r[i].getAttribute('data-i'));
    return out.join(',');
  }
  function step(name) {
    steps.push(name + ': ' + rows() + ' | ' + d.getElementById('count').textContent + ' | ' +
               decodeURIComponent(w.location.hash));
  }
  var level = d.querySelector('th[data-key="level_min"]');
  level.click();
  step('level');
  level.click();
  step('level again');
  d.querySelector('th[data-key="name"]').click();
  step('name');
  var filter = d.getElementById('filter');
  filter.value = 'ring';
  filter.dispatchEvent(new Event('input'));
  step('typed ring');
  d.querySelector('tr[data-i="2"] td:nth-child(3)').click();
  step('clicked row 2');
  var lines = d.getElementById('record').children;
  for (var i = 0; i < lines.length; i++) steps.push(lines[i].className + ' ' + lines[i].textContent);
  steps.push('open row: ' + d.querySelector('tr.open').getAttribute('data-i'));
  document.getElementById('steps').textContent = steps.join('\n');
};
</script></body></html>
)html");
    // The flag lets the outer page reach the file-loaded frame's document. The text is unescaped
    // because the "&" in the recorded hashes is serialised as "&amp;".
    const std::string steps = unescaped(
        between(dom("player.html", "", "--allow-file-access-from-files"), "<pre id=\"steps\">", "</pre>"));
    // A second click on the sorted header reverses it. Another header sorts ascending and drops
    // "dir". Typing keeps the sort, and a click opens the row. Record 2, the iron ring, has two
    // lines.
    EXPECT_EQ(steps, "level: 2,5,1,3,4 | Предметов: 5 из 5 | #sort=level_min\n"
                     "level again: 3,1,5,2,4 | Предметов: 5 из 5 | #sort=level_min&dir=desc\n"
                     "name: 5,3,2,1,4 | Предметов: 5 из 5 | #sort=name\n"
                     "typed ring: 2,1 | Предметов: 2 из 5 | #sort=name&filter=ring\n"
                     "clicked row 2: 2,1 | Предметов: 2 из 5 | #sort=name&filter=ring&open=2\n"
                     "line c-red Предмет 'ring iron кольцо железное'\n"
                     "line c-white Вес: 1, стоимость: 5, уровень: 3.\n"
                     "open row: 2");
}

// Every cell of thousands of items of every shape, as the page draws it while the player scrolls
// from the first row to the last: the texts the CSV has, numbers right-aligned and written
// exactly (record numbers past 2^53 included), across the blocks of the page's data.
TEST_F(PageInBrowser, EveryCellAsTheExportWritesIt) {
    // The export is given an empty base name and the items directly. The page's data spans several
    // blocks.
    const std::vector<Item> items = test::variedItems(4500);
    std::string page;
    ExportItems(m_dir.ws(), "", items, ExportFormat::Html,
                [&](std::string_view piece) { page.append(piece); });
    m_dir.write("varied.html", page);
    // The outer page scrolls a screen at a time. It stops when scrollTop fails to reach the value
    // just set, meaning the browser clamped it at the bottom. The `seen` set records each row
    // once, however many screens draw it.
    m_dir.write("player.html", R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><pre id="cells"></pre>
<iframe id="page" src="varied.html" style="width: 1200px; height: 900px"></iframe>
<script>
document.getElementById('page').onload = function () {
  var d = this.contentDocument, wrap = d.getElementById('wrap'), keys = [], rows = [], seen = {};
  var heads = d.querySelectorAll('#items th');
  for (var h = 0; h < heads.length; h++) keys.push(heads[h].getAttribute('data-key'));
  // A screen at a time, until the table scrolls no further.
  for (var y = 0, step = wrap.clientHeight; y === 0 || wrap.scrollTop === y - step; y += step) {
    wrap.scrollTop = y;
    wrap.dispatchEvent(new Event('scroll'));
    var drawn = d.querySelectorAll('#items tbody tr[data-i]');
    for (var r = 0; r < drawn.length; r++) {
      var i = drawn[r].getAttribute('data-i');
      if (seen[i]) continue;
      seen[i] = true;
      var cells = [i];
      for (var c = 0; c < drawn[r].cells.length; c++) {
        var td = drawn[r].cells[c];
        cells.push((td.className === 'n' ? 'n' : '') + '|' + td.textContent);
      }
      rows.push(cells);
    }
  }
  document.getElementById('cells').textContent = JSON.stringify({keys: keys, rows: rows});
};
</script></body></html>
)html");
    const test::Json shown =
        test::JsonReader(unescaped(between(dom("player.html", "", "--allow-file-access-from-files"),
                                           "<pre id=\"cells\">", "</pre>")))
            .read();
    // Lists each changed parameter once, in first-seen order across the items. These are expected
    // as the columns after kExportColumns.
    std::vector<std::string> params;
    for (const Item& item : items)
        for (const auto& change : item.changes)
            if (std::find(params.begin(), params.end(), change.param) == params.end())
                params.push_back(change.param);
    std::vector<std::string> keys(kExportColumns.begin(), kExportColumns.end());
    for (const auto& p : params)
        keys.push_back(cp1251ToUtf8(p));
    std::vector<std::string> shownKeys;
    for (const auto& k : shown.member("keys")->items)
        shownKeys.push_back(k.text);
    // ASSERT, since every cell check below indexes columns by these keys.
    ASSERT_EQ(shownKeys, keys);
    const auto& rows = shown.member("rows")->items;
    // Rows are compared to items by position, so the drawn order must be the base order and every
    // row must have been reached.
    ASSERT_EQ(rows.size(), items.size());
    std::size_t wrong = 0;
    for (std::size_t r = 0; r < items.size(); ++r) {
        const ExportRow fields = exportRow(items[r], params);
        // Each row carries its record number and then one cell per key.
        ASSERT_EQ(rows[r].items.size(), keys.size() + 1);
        EXPECT_EQ(rows[r].items[0].text, std::to_string(items[r].index));
        for (std::size_t col = 0; col < keys.size(); ++col) {
            const ExportField& f = fields[col];
            // Only a non-empty number field is drawn right-aligned with class "n". An empty number
            // cell has no class.
            std::string expected = f.number && !f.text.empty() ? "n|" : "|";
            // The artefact column shows "да" for any non-empty text in place of the text itself.
            expected += col == kArtefactColumn && !f.text.empty() ? "да" : cp1251ToUtf8(f.text);
            // Every mismatch is counted, but only the first ten are reported, which keeps the
            // output short.
            if (rows[r].items[col + 1].text == expected || ++wrong > 10) continue;
            ADD_FAILURE() << "row " << r << ", " << keys[col] << ": " << expected << " drawn as "
                          << rows[r].items[col + 1].text;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// A page of a hundred thousand items opens, draws only the rows in sight, sorts every row and
// narrows to the rows the filter takes, driven as a player drives it. The page's and the sort's
// times are printed, not judged: bench/run.sh keeps the figures.
TEST_F(PageInBrowser, AHundredThousandItemsOpenAndSort) {
    constexpr int kItems = 100000;
    // Gives levels 1 to 50. Because 37 and 50 share no factor, each level occurs once in every 50
    // items. For i = 1, 37 % 50 + 1 = 38.
    auto levelOf = [](int i) { return (i * 37) % 50 + 1; };
    std::string base;
    // About 160 bytes per record, so the string grows without repeated reallocation.
    base.reserve(std::size_t{kItems} * 160);
    for (int i = 1; i <= kItems; ++i) {
        const std::string n = std::to_string(i);
        base += cp("Предмет 'item" + n + " предмет" + n + "'\r\n");
        base += cp(" это броня, эту вещь можно одеть на палец.\r\n");
        base += cp("Вес: " + std::to_string(i % 9 + 1) + ", стоимость: " + std::to_string(i % 1000) +
                   ", уровень: " + std::to_string(levelOf(i)) + ".\r\n");
        base += cp("ИзменЯет хитролл на " + std::to_string(i % 5 + 1) + ".\r\n");
        // A marker line ends each record.
        base += "<<--VORN-->>\r\n";
    }
    m_dir.write("big.db", base);
    // Frees the base text before the export runs.
    base = {};
    {
        // The page is streamed to disk piece by piece rather than held in memory. The returned
        // count must equal the number of records written.
        FILE* page = std::fopen(m_dir.file("big.html").c_str(), "wb");
        ASSERT_NE(page, nullptr);
        const std::uint64_t written =
            ExportBase(m_dir.ws(), "big.db", ExportFormat::Html,
                       [&](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), page); });
        std::fclose(page);
        ASSERT_EQ(written, std::uint64_t{kItems});
    }
    // Sorted by level, highest first: the items of level 50 in base order, and last the items of
    // level 1.
    std::vector<std::string> top, bottom;
    // Level 50 needs i * 37 % 50 == 49, that is i % 50 == 27, so the top rows are 27, 77 and 127.
    for (int i = 1; i <= kItems && top.size() < 3; ++i)
        if (levelOf(i) == 50) top.push_back(std::to_string(i));
    // Level 1 needs i % 50 == 0, so the last row is 100000.
    for (int i = kItems; i >= 1 && bottom.size() < 1; --i)
        if (levelOf(i) == 1) bottom.push_back(std::to_string(i));

    // "few" stands for 1 to 200 drawn rows. The filter is typed in upper case and matches only
    // "предмет99999", since no higher number exists. The page size's digits become "N" so that the
    // expected text does not depend on them.
    m_dir.write("player.html", R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><pre id="steps"></pre>
<iframe id="page" src="big.html" style="width: 1200px; height: 900px"></iframe>
<script>
document.getElementById('page').onload = function () {
  var d = this.contentDocument, w = this.contentWindow, steps = [];
  // When the page drew its table (it marks it), and when the whole page had loaded.
  var marks = w.performance.getEntriesByName('table-drawn');
  var drawnAt = marks.length ? marks[0].startTime : -1, loadedAt = w.performance.now();
  function drawn() {
    var r = d.querySelectorAll('#items tbody tr[data-i]'), out = [];
    for (var i = 0; i < r.length; i++) out.push(r[i].getAttribute('data-i'));
    return out;
  }
  // Only the rows in sight are drawn: a few dozen at most, of a hundred thousand.
  function step(name, end) {
    var rows = drawn();
    steps.push(name + ': drawn ' + (rows.length > 0 && rows.length <= 200 ? 'few' : rows.length) +
               (end ? ' | last ' + rows[rows.length - 1] : ' | first ' + rows.slice(0, 3).join(',')) +
               ' | ' + d.getElementById('count').textContent);
  }
  step('opened');
  var level = d.querySelector('th[data-key="level_min"]');
  var t0 = w.performance.now();
  level.click();
  level.click();
  var sorted = w.performance.now() - t0;
  step('level descending');
  var wrap = d.getElementById('wrap');
  wrap.scrollTop = wrap.scrollHeight;
  wrap.dispatchEvent(new Event('scroll'));
  step('scrolled to the end', true);
  var filter = d.getElementById('filter');
  filter.value = 'ПРЕДМЕТ99999';
  filter.dispatchEvent(new Event('input'));
  step('typed');
  steps.push('size: ' + d.getElementById('size').textContent.replace(/[0-9,]+/, 'N'));
  steps.push('ms: ' + Math.round(drawnAt) + ' ' + Math.round(loadedAt) + ' ' + Math.round(sorted));
  document.getElementById('steps').textContent = steps.join('\n');
};
</script></body></html>
)html");
    std::string steps = unescaped(
        between(dom("player.html", "", "--allow-file-access-from-files"), "<pre id=\"steps\">", "</pre>"));
    // The timings line comes last. It is printed for the benchmark figures and then cut off,
    // together with its leading newline, before the comparison.
    const std::size_t ms = steps.find("\nms: ");
    ASSERT_NE(ms, std::string::npos) << steps;
    std::cout << "[ page of " << kItems
              << " items, ms to the table drawn, to the page loaded, to two sorts: " << steps.substr(ms + 5)
              << " ]\n";
    steps.resize(ms);
    EXPECT_EQ(steps, "opened: drawn few | first 1,2,3 | Предметов: 100000 из 100000\n"
                     "level descending: drawn few | first " +
                         top[0] + "," + top[1] + "," + top[2] +
                         " | Предметов: 100000 из 100000\n"
                         "scrolled to the end: drawn few | last " +
                         bottom[0] +
                         " | Предметов: 100000 из 100000\n"
                         "typed: drawn few | first 99999 | Предметов: 1 из 100000\n"
                         "size: Размер страницы: N МБ");
}
