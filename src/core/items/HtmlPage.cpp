/*
 * Writes a self-contained HTML page of an item table through the `out` callback, piece by piece,
 * in document order. The order is the head with its styles and filter bar, one table row per item,
 * a pane for an item's record, the records of all the items as JSON inside a non-executed script
 * element, and last the script. The script ties these pieces together through their ids and
 * attributes. These are data-key on each header, data-i on each row, class "n" on number cells,
 * data-text on the count, data-hint and data-missing on the pane, and "c-" plus a colour name on
 * record lines. Texts held in Windows-1251 are converted to UTF-8 as they are written.
 */
#include "HtmlPage.h"

#include "ExportRow.h"
#include "ItemTable.h"
#include "storage/Base.h"
#include "storage/Cp1251.h"
#include "storage/LineColour.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace zd {

namespace {

// The headers of the fixed columns, in the order of kExportColumns, made at compile time.
constexpr std::array kTitles = {
    widenLiteral<40>(W("№")),
    widenLiteral<40>(W("Название")),
    widenLiteral<40>(W("Тип")),
    widenLiteral<40>(W("Надевается")),
    widenLiteral<40>(W("Свойства")),
    widenLiteral<40>(W("Вес")),
    widenLiteral<40>(W("Цена")),
    widenLiteral<40>(W("Уровень от")),
    widenLiteral<40>(W("Уровень до")),
    widenLiteral<40>(W("Рента")),
    widenLiteral<40>(W("Прочность")),
    widenLiteral<40>(W("Класс оружия")),
    widenLiteral<40>(W("Урон от")),
    widenLiteral<40>(W("Урон до")),
    widenLiteral<40>(W("Средний урон")),
    widenLiteral<40>(W("Порций осталось")),
    widenLiteral<40>(W("Порций всего")),
    widenLiteral<40>(W("Уровень порций")),
    widenLiteral<40>(W("Магия порций")),
    widenLiteral<40>(W("Уровень заклинаний")),
    widenLiteral<40>(W("Заклинания")),
    widenLiteral<40>(W("Умения")),
    widenLiteral<40>(W("Эффекты")),
    widenLiteral<40>(W("Сопротивляемость")),
    widenLiteral<40>(W("Уязвимость")),
    widenLiteral<40>(W("Артефакт")),
    widenLiteral<40>(W("Толщина")),
    widenLiteral<40>(W("Примечание")),
    widenLiteral<40>(W("Прочие строки")),
};
// This keeps the titles and the column keys the same length, so writeHead can pair the i-th title
// with the i-th key. Their order is not checked.
static_assert(kTitles.size() == kExportColumns.size());

constexpr auto kPageTitle = W("Таблица предметов");
constexpr auto kFilterHint = W("Слова из названия предмета: таблица сужается по мере ввода");
// "%1" and "%2" are filled with the item count in the page as written. The raw text is also kept
// in the count's data-text attribute, where the script replaces them with the rows shown and the
// rows in all: for example "Предметов: 3 из 40".
constexpr auto kCount = W("Предметов: %1 из %2");
constexpr auto kRecordHint = W("Щёлкните строку таблицы, чтобы увидеть описание предмета.");
// The pane shows this when the records object has no entry for the clicked row's number. That
// happens when the base path was empty or writeRecords found no record there with the item's name.
constexpr auto kRecordMissing =
    W("Описания этого предмета нет на странице: в базе его не нашлось, когда страница сохранялась.");
constexpr auto kNoScript =
    W("Сортировка, фильтр и описания предметов работают только со включённым JavaScript.");
// This text replaces any non-empty artefact cell in the page; exportRow writes "true" there.
constexpr auto kYes = W("да");

// The class names of the line colours, in the order of LineColour.
constexpr std::array<std::string_view, kLineColourCount> kColourNames = {"red",     "yellow", "lime", "green",
                                                                         "fuchsia", "blue",   "white"};

// UTF-8 text as HTML text or an attribute's value in double or single quotes.
std::string html(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // The input is worked byte by byte. Bytes of multi-byte UTF-8 letters are all 0x80 or above,
    // so they never match a case and pass through unchanged. Escaping both quote marks lets the
    // result stand in either kind of attribute quote: a"b<c gives a&quot;b&lt;c.
    for (char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Record lines, item fields and the W texts are Windows-1251. They are converted first because the
// page declares charset utf-8.
std::string htmlCp(std::string_view cp1251) {
    return html(cp1251ToUtf8(cp1251));
}

// Only the low 24 bits are kept, written as six lowercase hex digits: 0xFF8000 gives "#ff8000".
// The buffer of 8 holds the seven characters and the terminator.
std::string hexColour(std::uint32_t rgb) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
    return buf;
}

// The header cells stick to the top while #wrap scrolls. The aria-sort attribute, which the script
// sets on the sorted column, draws the arrow. Cells with class "n" are right-aligned, and "open"
// marks the row whose record is shown. The pane's colours and one class per line colour are
// appended in writeHead.
const char* const kStyle = R"css(
body { margin: 0; padding: 8px; font-family: sans-serif; font-size: 14px; background: #f0f0f0; color: #000; }
#bar { display: flex; align-items: center; gap: 12px; margin-bottom: 6px; }
#filter { flex: 1; font-size: 14px; padding: 3px 6px; }
#wrap { max-height: 60vh; overflow: auto; border: 1px solid #999; background: #fff; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: 2px 6px; white-space: nowrap; text-align: left; }
th { position: sticky; top: 0; background: #e4e4e4; cursor: pointer; user-select: none; }
th[aria-sort="ascending"]::after { content: " \25B2"; }
th[aria-sort="descending"]::after { content: " \25BC"; }
td.n { text-align: right; }
tbody tr { cursor: pointer; }
tbody tr:hover { background: #eef3ff; }
tbody tr.open { background: #cfe0ff; }
#record { margin-top: 8px; padding: 6px 8px; min-height: 6em; font-family: monospace; white-space: pre-wrap; }
#record .line { min-height: 1.2em; }
)css";

// Sorting, filtering and opening. Plain ECMAScript 5 so that any browser runs it; record texts only
// ever reach the page as textContent.
const char* const kScript = R"js(
(function () {
  'use strict';
  var table = document.getElementById('items');
  var tbody = table.tBodies[0];
  var heads = table.tHead.rows[0].cells;
  var filter = document.getElementById('filter');
  var count = document.getElementById('count');
  var pane = document.getElementById('record');
  var records = JSON.parse(document.getElementById('records').textContent);
  var keys = [];
  var nameColumn = 0;
  var c, i;
  for (c = 0; c < heads.length; c++) {
    keys.push(heads[c].getAttribute('data-key'));
    if (keys[c] === 'name') nameColumn = c;
  }
  // Every row in the order the page was written, the filter's text of each and its record number.
  var entries = [];
  var byIndex = Object.create(null);
  for (i = 0; i < tbody.rows.length; i++) {
    var row = tbody.rows[i];
    var entry = {row: row, pos: i, index: row.getAttribute('data-i'),
                 name: row.cells[nameColumn].textContent.toLowerCase()};
    entries.push(entry);
    byIndex[entry.index] = entry;
  }
  var state = {column: -1, desc: false, open: null};
  var order = entries.slice();

  function sortKey(entry) {
    var cell = entry.row.cells[state.column];
    var text = cell ? cell.textContent : '';
    return {absent: text === '', number: cell && cell.className === 'n' ? Number(text) : NaN, text: text};
  }

  // Numbers as numbers, texts letter by letter; an empty cell last in both directions; equal cells
  // keep the page's order.
  function sortRows() {
    order = entries.slice();
    if (state.column >= 0) {
      var keyed = [];
      for (var k = 0; k < order.length; k++) keyed.push({entry: order[k], key: sortKey(order[k])});
      var sign = state.desc ? -1 : 1;
      keyed.sort(function (a, b) {
        var x = a.key, y = b.key;
        if (x.absent || y.absent) {
          if (x.absent !== y.absent) return x.absent ? 1 : -1;
          return a.entry.pos - b.entry.pos;
        }
        var o;
        if (!isNaN(x.number) && !isNaN(y.number)) o = x.number < y.number ? -1 : x.number > y.number ? 1 : 0;
        else o = x.text < y.text ? -1 : x.text > y.text ? 1 : 0;
        return o !== 0 ? sign * o : a.entry.pos - b.entry.pos;
      });
      for (k = 0; k < keyed.length; k++) order[k] = keyed[k].entry;
    }
    for (var h = 0; h < heads.length; h++) {
      if (h === state.column) heads[h].setAttribute('aria-sort', state.desc ? 'descending' : 'ascending');
      else heads[h].removeAttribute('aria-sort');
    }
  }

  // The typed words, each of which the name must hold; letter case aside, so "я" and "Я" are one.
  function words() {
    var typed = filter.value.toLowerCase().split(/\s+/), out = [];
    for (var w = 0; w < typed.length; w++) if (typed[w]) out.push(typed[w]);
    return out;
  }

  function render() {
    var wanted = words(), shown = 0, rows = document.createDocumentFragment();
    for (var r = 0; r < order.length; r++) {
      var pass = true;
      for (var w = 0; w < wanted.length && pass; w++) pass = order[r].name.indexOf(wanted[w]) >= 0;
      if (pass) {
        rows.appendChild(order[r].row);
        shown++;
      }
    }
    tbody.textContent = '';
    tbody.appendChild(rows);
    count.textContent = count.getAttribute('data-text').replace('%1', shown).replace('%2', entries.length);
  }

  function openRecord(index) {
    if (state.open !== null && byIndex[state.open]) byIndex[state.open].row.className = '';
    state.open = index;
    pane.textContent = '';
    if (index === null) {
      pane.textContent = pane.getAttribute('data-hint');
      return;
    }
    if (byIndex[index]) byIndex[index].row.className = 'open';
    var lines = Object.prototype.hasOwnProperty.call(records, index) ? records[index] : null;
    if (!lines) {
      pane.textContent = pane.getAttribute('data-missing');
      return;
    }
    for (var l = 0; l < lines.length; l++) {
      var line = document.createElement('div');
      line.className = 'line c-' + lines[l][0];
      line.textContent = lines[l][1];
      pane.appendChild(line);
    }
  }

  function decode(text) {
    try {
      return decodeURIComponent(text.replace(/\+/g, ' '));
    } catch (e) {
      return text;
    }
  }

  function readHash() {
    var found = Object.create(null);
    var parts = location.hash.replace(/^#/, '').split('&');
    for (var p = 0; p < parts.length; p++) {
      var eq = parts[p].indexOf('=');
      if (eq > 0) found[decode(parts[p].slice(0, eq))] = decode(parts[p].slice(eq + 1));
    }
    return found;
  }

  function applyHash() {
    var wanted = readHash();
    var column = wanted.sort === undefined ? -1 : keys.indexOf(wanted.sort);
    state.column = column;
    state.desc = column >= 0 && wanted.dir === 'desc';
    filter.value = wanted.filter === undefined ? '' : wanted.filter;
    sortRows();
    render();
    openRecord(wanted.open === undefined || wanted.open === '' ? null : wanted.open);
  }

  function saveHash() {
    var parts = [];
    if (state.column >= 0) {
      parts.push('sort=' + encodeURIComponent(keys[state.column]));
      if (state.desc) parts.push('dir=desc');
    }
    if (filter.value) parts.push('filter=' + encodeURIComponent(filter.value));
    if (state.open !== null) parts.push('open=' + encodeURIComponent(state.open));
    try {
      history.replaceState(null, '', '#' + parts.join('&'));
    } catch (e) {
      // A browser that keeps a local page's address as it is: the page works all the same.
    }
  }

  function sortBy(column) {
    state.desc = column === state.column ? !state.desc : false;
    state.column = column;
    sortRows();
    render();
    saveHash();
  }

  function onHeader(column) {
    heads[column].onclick = function () { sortBy(column); };
    heads[column].onkeydown = function (e) {
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        sortBy(column);
      }
    };
  }
  for (c = 0; c < heads.length; c++) onHeader(c);
  filter.oninput = function () {
    render();
    saveHash();
  };
  tbody.onclick = function (e) {
    var target = e.target;
    while (target && target.nodeName !== 'TR') target = target.parentNode;
    if (!target || target.parentNode !== tbody) return;
    openRecord(target.getAttribute('data-i'));
    saveHash();
  };
  window.onhashchange = applyHash;
  applyHash();
})();
)js";

// Writes the page up to the opening of the table body, in two calls to `out`. The header order is
// the fixed columns, then `params`, the same order exportRow uses for each row. Headers take
// tabindex so the keyboard can reach them; the script sorts on a click, Enter or space. The script
// uses the data-key of each header in the address's sort= part, and picks the column keyed "name"
// for the filter, falling back to the first column.
void writeHead(std::size_t items, const std::vector<std::string>& params,
               const std::function<void(std::string_view)>& out) {
    std::string text = "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    text += "<title>" + htmlCp(kPageTitle) + "</title>\n<style>" + kStyle;
    // The result pane's colours.
    text += "#record { background: " + hexColour(kPaneBackgroundRgb) + "; color: " + hexColour(kPaneTextRgb) +
            "; }\n";
    // This writes one rule per line colour, such as ".c-red { color: #...; }". The names are the
    // same ones writeRecords puts first in each record line, and the script prefixes them with
    // "c-".
    for (int i = 0; i < kLineColourCount; ++i)
        text += ".c-" + std::string(kColourNames[i]) +
                " { color: " + hexColour(lineColourRgb(static_cast<LineColour>(i))) + "; }\n";
    text += "</style>\n</head>\n<body>\n";
    out(text);
    text.clear();
    // Every row is shown until the script shows fewer.
    text += "<div id=\"bar\"><input id=\"filter\" type=\"search\" autocomplete=\"off\" placeholder=\"" +
            htmlCp(kFilterHint) + "\" title=\"" + htmlCp(kFilterHint) + "\">";
    // The page first shows every row, so both numbers are the item count, such as "40 из 40" for
    // 40 items. The script rewrites this text when the filter hides rows.
    std::string count(kCount);
    count.replace(count.find("%1"), 2, std::to_string(items));
    count.replace(count.find("%2"), 2, std::to_string(items));
    text += "<span id=\"count\" data-text=\"" + htmlCp(kCount) + "\">" + htmlCp(count) + "</span></div>\n";
    text += "<noscript><p>" + htmlCp(kNoScript) + "</p></noscript>\n";
    text += "<div id=\"wrap\"><table id=\"items\">\n<thead><tr>";
    // The fixed columns' keys are escaped without conversion, while their titles are Windows-1251
    // texts. A parameter's name serves as both its key and its title.
    for (std::size_t i = 0; i < kExportColumns.size(); ++i)
        text +=
            "<th tabindex=\"0\" data-key=\"" + html(kExportColumns[i]) + "\">" + htmlCp(kTitles[i]) + "</th>";
    for (const auto& p : params)
        text += "<th tabindex=\"0\" data-key=\"" + htmlCp(p) + "\">" + htmlCp(p) + "</th>";
    text += "</tr></thead>\n<tbody>\n";
    out(text);
}

// Writes one table row per item, each passed to `out` on its own. data-i holds the item's number,
// which is also its key in the records JSON, so a click on the row finds the record. Number fields
// get class "n", which both aligns them and tells the script's sort to compare them as numbers.
void writeRows(const std::vector<Item>& items, const std::vector<std::string>& params,
               const std::function<void(std::string_view)>& out) {
    std::string text;
    for (const auto& item : items) {
        ExportRow row = exportRow(item, params);
        if (!row[kArtefactColumn].text.empty()) row[kArtefactColumn].text = kYes.str();
        text = "<tr data-i=\"" + std::to_string(item.index) + "\">";
        for (const auto& field : row)
            text += (field.number ? "<td class=\"n\">" : "<td>") + htmlCp(field.text) + "</td>";
        text += "</tr>\n";
        out(text);
    }
}

// The lines of the items' records, as one JSON object: the record number, then a list of
// [colour, line]. The base is read once; only the records of the items are written, each as it is
// read, so nothing but the items' numbers and names is held.
void writeRecords(const std::vector<Item>& items, const std::string& basePath,
                  const std::function<void(std::string_view)>& out) {
    // Pairs are sorted by record number so the base can be read once, front to back. The pointers
    // refer to names inside `items`, which stays alive for the whole call.
    std::vector<std::pair<std::uint64_t, const std::string*>> wanted;
    wanted.reserve(items.size());
    for (const auto& item : items)
        wanted.emplace_back(item.index, &item.name);
    std::sort(wanted.begin(), wanted.end());
    out("{");
    // An empty base path or an empty item list still writes "{}". That is valid JSON, so the
    // script's JSON.parse succeeds, and every row then shows the missing-record text.
    if (basePath.empty() || wanted.empty()) {
        out("}");
        return;
    }
    RecordReader reader(basePath);
    Record record;
    std::uint64_t index = 0;
    auto next = wanted.begin();
    // A record nobody wants is passed up to its marker without its lines being read one by one. An
    // empty record is never refused, and counts when it is returned.
    auto wants = [&](std::string_view) {
        // The records are counted from 1 as they pass. With wanted numbers {2, 5}, the first
        // record gives index 1 and is refused, and the second gives 2 and is read. Numbers already
        // passed are skipped, so `next` only moves forward.
        ++index;
        while (next != wanted.end() && next->first < index)
            ++next;
        return next != wanted.end() && next->first == index;
    };
    bool first = true;
    std::string text;
    // The loop stops as soon as every wanted number is passed, so the rest of the base is not
    // read.
    while (next != wanted.end() && reader.next(record, wants)) {
        if (record.empty()) {
            ++index;
            continue;
        }
        // A record whose first line names a different item than the one listed under that number
        // is left out, and its row shows the missing-record text. `next` is moved on by the
        // following call to `wants`.
        if (itemName(record[0]) != *next->second) continue;
        // Keys are the record numbers as JSON strings. `first` decides whether a comma goes before
        // the entry, so the output looks like {"2":[["red","..."]], "5":[...]}.
        text = (first ? "\n\"" : ",\n\"") + std::to_string(index) + "\":[";
        first = false;
        for (std::size_t i = 0; i < record.size(); ++i) {
            // The colour's position in LineColour selects its class name in kColourNames, which
            // has one name per colour.
            const auto colour = static_cast<std::size_t>(lineColour(record[i]));
            text += (i ? ",[\"" : "[\"") + std::string(kColourNames[colour]) + "\"," +
                    jsonString(record[i], true) + "]";
        }
        out(text + "]");
    }
    out(first ? "}" : "\n}");
}

} // namespace

// The script comes last because it runs in place and looks up the table, the filter, the count,
// the pane and the records by id, so these must already be written. The records sit in a script
// element of type application/json, which the browser does not run; the script reads it as text.
void writeHtmlPage(const std::vector<Item>& items, const std::string& basePath,
                   const std::function<void(std::string_view)>& out) {
    // The changed parameters are worked out once and passed to both the head and the rows, so the
    // extra header cells and row cells line up.
    const std::vector<std::string> params = changedParameters(items);
    writeHead(items.size(), params, out);
    writeRows(items, params, out);
    out("</tbody></table></div>\n");
    // The pane keeps both of its texts in attributes, for the script to show when no row is open
    // or when a row's record is missing. It starts out showing the hint.
    out("<div id=\"record\" data-hint=\"" + htmlCp(kRecordHint) + "\" data-missing=\"" +
        htmlCp(kRecordMissing) + "\">" + htmlCp(kRecordHint) + "</div>\n");
    out("<script type=\"application/json\" id=\"records\">");
    writeRecords(items, basePath, out);
    out("</script>\n<script>");
    out(kScript);
    out("</script>\n</body>\n</html>\n");
}

} // namespace zd
