// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export/HtmlPage.h"

#include "core/export/Export.h"
#include "core/export/ExportRow.h"
#include "core/model/LineColour.h"
#include "core/storage/Base.h"
#include "core/text/Cp1251.h"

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
static_assert(kTitles.size() == kExportColumns.size());

constexpr auto kPageTitle = W("Таблица предметов");
constexpr auto kFilterHint = W("Слова из названия предмета: таблица сужается по мере ввода");
constexpr auto kCount = W("Предметов: %1 из %2");
constexpr auto kRecordHint = W("Щёлкните строку таблицы, чтобы увидеть описание предмета.");
constexpr auto kRecordMissing =
    W("Описания этого предмета нет на странице: в базе его не нашлось, когда страница сохранялась.");
constexpr auto kRecordLoading = W("Описания предметов ещё загружаются: щёлкните строку чуть позже.");
constexpr auto kNoScript = W("Таблица предметов показывается только со включённым JavaScript.");
constexpr auto kYes = W("да");
constexpr auto kPageSize = W("Размер страницы: %1");
constexpr auto kTooBig = W("Страница вышла размером %1: браузеры не открывают страниц больше %2. "
                           "Выберите часть описаний запросом или сохраните таблицу в CSV.");
constexpr auto kMegabytes = W("%1 МБ");
constexpr auto kKilobytes = W("%1 КБ");
constexpr auto kBytes = W("%1 байт");

// The class names of the line colours, in the order of LineColour.
constexpr std::array<std::string_view, kLineColourCount> kColourNames = {"red",     "yellow", "lime", "green",
                                                                         "fuchsia", "blue",   "white"};

// UTF-8 text as HTML text or an attribute's value in double or single quotes.
std::string html(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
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

std::string htmlCp(std::string_view cp1251) {
    return html(cp1251ToUtf8(cp1251));
}

std::string hexColour(std::uint32_t rgb) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
    return buf;
}

const char* const kStyle = R"css(
body { margin: 0; padding: 8px; font-family: sans-serif; font-size: 14px; background: #f0f0f0; color: #000; }
#bar { display: flex; align-items: center; gap: 12px; margin-bottom: 6px; }
#filter { flex: 1; font-size: 14px; padding: 3px 6px; }
#count, #size { white-space: nowrap; }
#size { color: #555; }
#size.big { color: #b00; }
#wrap { height: 60vh; overflow: auto; border: 1px solid #999; background: #fff; }
table { border-collapse: collapse; table-layout: fixed; }
th, td { border: 1px solid #ccc; padding: 0 6px; white-space: nowrap; text-align: left; overflow: hidden;
         text-overflow: ellipsis; }
th { position: sticky; top: 0; z-index: 1; background: #e4e4e4; cursor: pointer; user-select: none;
     padding: 2px 6px; }
th[aria-sort="ascending"]::after { content: " \25B2"; }
th[aria-sort="descending"]::after { content: " \25BC"; }
td { height: 22px; line-height: 22px; }
td.n { text-align: right; }
tr.gap td { padding: 0; border: 0; }
tbody tr { cursor: pointer; }
tbody tr:hover { background: #eef3ff; }
tbody tr.open { background: #cfe0ff; }
#record { margin-top: 8px; padding: 6px 8px; min-height: 6em; font-family: monospace; white-space: pre-wrap; }
#record .line { min-height: 1.2em; }
)css";

// Drawing, sorting, filtering and opening. Plain ECMAScript 5 so that any browser runs it; record
// texts only ever reach the page as textContent.
const char* const kScript = R"js(
(function () {
  'use strict';
  var page = JSON.parse(document.getElementById('page').textContent);
  var rows = JSON.parse(document.getElementById('rows').textContent);
  // The records' lines and the page's size come after this script: the table is drawn and works
  // while the browser still reads them, and they are read at the first opening of a record.
  var records = null;
  var loaded = false;
  var table = document.getElementById('items');
  var headRow = table.tHead.rows[0];
  var tbody = table.tBodies[0];
  var wrap = document.getElementById('wrap');
  var filter = document.getElementById('filter');
  var count = document.getElementById('count');
  var pane = document.getElementById('record');
  var size = document.getElementById('size');
  var fixed = headRow.cells.length;
  var c, k;
  for (k = 0; k < page.params.length; k++) {
    var th = document.createElement('th');
    th.tabIndex = 0;
    th.setAttribute('data-key', page.params[k]);
    th.textContent = page.params[k];
    headRow.appendChild(th);
  }
  var heads = headRow.cells;
  var keys = [];
  for (c = 0; c < heads.length; c++) keys.push(heads[c].getAttribute('data-key'));

  // A cell's value: a number, a text, or '' where the record lacks the line. A row is the object
  // of its parameters' cells by column (0 for none), then the fixed columns up to the last that
  // is not empty.
  function cell(row, column) {
    var v = column < fixed ? row[column + 1] : row[0] ? row[0][column - fixed] : undefined;
    return v === undefined ? '' : v;
  }

  // Each column as wide as its longer texts (those of up to 4000 rows spread over the table, and
  // its title), at most about 40 letters: the columns keep their widths as the rows go by.
  (function () {
    var step = Math.max(1, Math.floor(rows.length / 4000)), total = 0;
    for (var col = 0; col < heads.length; col++) {
      var longest = heads[col].textContent.length + 2;
      for (var r = 0; r < rows.length; r += step) {
        var v = cell(rows[r], col);
        if (v !== '' && String(v).length > longest) longest = String(v).length;
      }
      var px = Math.round(Math.min(longest, 40) * 7.5 + 16);
      heads[col].style.width = px + 'px';
      total += px;
    }
    table.style.width = total + 'px';
  })();

  var state = {column: -1, desc: false, open: null};
  var order = [], shown = [];
  var names = null; // the names in lower case, made at the first filtering
  var rowHeight = 0, drawnFrom = -1, drawnTo = -1;

  function gap() {
    var tr = document.createElement('tr'), td = document.createElement('td');
    tr.className = 'gap';
    tr.setAttribute('aria-hidden', 'true');
    td.colSpan = heads.length;
    tr.appendChild(td);
    return tr;
  }
  var above = gap(), below = gap();

  // Numbers as numbers, texts letter by letter; an empty cell last in both directions; equal cells
  // keep the page's order.
  function sortRows() {
    var n = rows.length;
    order = new Array(n);
    for (k = 0; k < n; k++) order[k] = k;
    if (state.column >= 0) {
      var values = new Array(n);
      for (k = 0; k < n; k++) values[k] = cell(rows[k], state.column);
      var sign = state.desc ? -1 : 1;
      order.sort(function (a, b) {
        var x = values[a], y = values[b];
        if (x === '' || y === '') {
          if ((x === '') !== (y === '')) return x === '' ? 1 : -1;
          return a - b;
        }
        if (typeof x !== 'number' || typeof y !== 'number') {
          x = String(x);
          y = String(y);
        }
        var o = x < y ? -1 : x > y ? 1 : 0;
        return o !== 0 ? sign * o : a - b;
      });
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

  function narrow() {
    var wanted = words();
    if (wanted.length === 0) {
      shown = order;
    } else {
      if (!names) {
        names = new Array(rows.length);
        for (k = 0; k < rows.length; k++) names[k] = String(cell(rows[k], 1)).toLowerCase();
      }
      shown = [];
      for (var r = 0; r < order.length; r++) {
        var pass = true;
        for (var w = 0; w < wanted.length && pass; w++) pass = names[order[r]].indexOf(wanted[w]) >= 0;
        if (pass) shown.push(order[r]);
      }
    }
    count.textContent = count.getAttribute('data-text').replace('%1', shown.length).replace('%2', rows.length);
  }

  function rowOf(position) {
    var row = rows[position], tr = document.createElement('tr');
    tr.setAttribute('data-i', row[1]);
    if (String(row[1]) === state.open) tr.className = 'open';
    for (var col = 0; col < heads.length; col++) {
      var v = cell(row, col), td = document.createElement('td');
      if (typeof v === 'number') td.className = 'n';
      if (v !== '') {
        td.textContent = v;
        if (typeof v === 'string' && v.length > 20) td.title = v;
      }
      tr.appendChild(td);
    }
    return tr;
  }

  // Only the rows in sight, and a few beyond, are in the document; two empty rows stand for the
  // others above and below, so that the scroll bar is that of the whole table.
  function draw(always) {
    var height = rowHeight || 24;
    var view = wrap.clientHeight || 600;
    var top = Math.max(0, wrap.scrollTop - table.tHead.offsetHeight);
    var from = Math.min(Math.max(0, Math.floor(top / height) - 10), Math.max(0, shown.length - 1));
    var to = Math.min(shown.length, from + Math.ceil(view / height) + 20);
    if (!always && from === drawnFrom && to === drawnTo) return;
    drawnFrom = from;
    drawnTo = to;
    var fragment = document.createDocumentFragment();
    above.firstChild.style.height = from * height + 'px';
    above.style.display = from > 0 ? '' : 'none';
    fragment.appendChild(above);
    for (var i = from; i < to; i++) fragment.appendChild(rowOf(shown[i]));
    below.firstChild.style.height = (shown.length - to) * height + 'px';
    below.style.display = to < shown.length ? '' : 'none';
    fragment.appendChild(below);
    tbody.textContent = '';
    tbody.appendChild(fragment);
    if (!rowHeight && to > from) {
      rowHeight = tbody.rows[1].getBoundingClientRect().height || 24;
      if (rowHeight !== height) draw(true);
    }
  }

  function openRecord(index) {
    state.open = index;
    for (var r = 0; r < tbody.rows.length; r++) {
      var i = tbody.rows[r].getAttribute('data-i');
      if (i !== null) tbody.rows[r].className = i === index ? 'open' : '';
    }
    pane.textContent = '';
    if (index === null) {
      pane.textContent = pane.getAttribute('data-hint');
      return;
    }
    if (!loaded) {
      pane.textContent = pane.getAttribute('data-loading');
      return;
    }
    if (!records) records = JSON.parse(document.getElementById('records').textContent);
    var lines = Object.prototype.hasOwnProperty.call(records, index) ? records[index] : null;
    if (!lines) {
      pane.textContent = pane.getAttribute('data-missing');
      return;
    }
    for (var l = 0; l < lines.length; l++) {
      var line = document.createElement('div');
      line.className = 'line c-' + page.colours[lines[l].charCodeAt(0) - 48];
      line.textContent = lines[l].slice(1);
      pane.appendChild(line);
    }
  }

  // Scrolls the table to the row of that record, when it is shown.
  function reveal(index) {
    for (var p = 0; p < shown.length; p++) {
      if (String(rows[shown[p]][1]) !== index) continue;
      var height = rowHeight || 24, y = p * height;
      if (y < wrap.scrollTop || y + height > wrap.scrollTop + wrap.clientHeight - table.tHead.offsetHeight)
        wrap.scrollTop = Math.max(0, y - wrap.clientHeight / 3);
      return;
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
    var open = wanted.open === undefined || wanted.open === '' ? null : wanted.open;
    state.open = open;
    sortRows();
    narrow();
    wrap.scrollTop = 0;
    draw(true);
    if (open !== null) {
      reveal(open);
      draw(true);
    }
    openRecord(open);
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
    narrow();
    draw(true);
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
    narrow();
    wrap.scrollTop = 0;
    draw(true);
    saveHash();
  };
  wrap.onscroll = function () { draw(false); };
  window.onresize = function () { draw(true); };
  tbody.onclick = function (e) {
    var target = e.target;
    while (target && target.nodeName !== 'TR') target = target.parentNode;
    if (!target || target.parentNode !== tbody || target.getAttribute('data-i') === null) return;
    openRecord(target.getAttribute('data-i'));
    saveHash();
  };
  window.onhashchange = applyHash;
  applyHash();
  if (window.performance && performance.mark) performance.mark('table-drawn');
  function whenLoaded() {
    if (loaded) return;
    loaded = true;
    var end = JSON.parse(document.getElementById('end').textContent);
    size.textContent = end.warning || end.size;
    if (end.warning) size.className = 'big';
    if (state.open !== null) openRecord(state.open);
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', whenLoaded);
  else whenLoaded();
})();
)js";

std::string withNumber(std::string_view text, std::string_view number) {
    std::string out(text);
    out.replace(out.find("%1"), 2, number);
    return out;
}

void writeHead(const std::function<void(std::string_view)>& out) {
    std::string text = "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    text += "<title>" + htmlCp(kPageTitle) + "</title>\n<style>" + kStyle;
    // The result pane's colours.
    text += "#record { background: " + hexColour(kPaneBackgroundRgb) + "; color: " + hexColour(kPaneTextRgb) +
            "; }\n";
    for (int i = 0; i < kLineColourCount; ++i)
        text += ".c-" + std::string(kColourNames[i]) +
                " { color: " + hexColour(lineColourRgb(static_cast<LineColour>(i))) + "; }\n";
    text += "</style>\n</head>\n<body>\n";
    text += "<div id=\"bar\"><input id=\"filter\" type=\"search\" autocomplete=\"off\" placeholder=\"" +
            htmlCp(kFilterHint) + "\" title=\"" + htmlCp(kFilterHint) + "\">";
    text +=
        "<span id=\"count\" data-text=\"" + htmlCp(kCount) + "\"></span><span id=\"size\"></span></div>\n";
    text += "<noscript><p>" + htmlCp(kNoScript) + "</p></noscript>\n";
    text += "<div id=\"wrap\" tabindex=\"0\"><table id=\"items\">\n<thead><tr>";
    for (std::size_t i = 0; i < kExportColumns.size(); ++i)
        text +=
            "<th tabindex=\"0\" data-key=\"" + html(kExportColumns[i]) + "\">" + htmlCp(kTitles[i]) + "</th>";
    text += "</tr></thead>\n<tbody></tbody></table></div>\n";
    text += "<div id=\"record\" data-hint=\"" + htmlCp(kRecordHint) + "\" data-missing=\"" +
            htmlCp(kRecordMissing) + "\" data-loading=\"" + htmlCp(kRecordLoading) + "\">" +
            htmlCp(kRecordHint) + "</div>\n";
    text += "<script type=\"application/json\" id=\"rows\">[";
    out(text);
}

// Output gathered into pieces of about this size: one call of `out` per piece, not per row.
constexpr std::size_t kPiece = 1 << 16;

} // namespace

std::string pageSizeText(std::uint64_t bytes) {
    char number[32];
    if (bytes >= (std::uint64_t{1} << 20)) {
        std::snprintf(number, sizeof number, "%.1f", static_cast<double>(bytes) / (1 << 20));
    } else if (bytes >= 1024) {
        std::snprintf(number, sizeof number, "%.1f", static_cast<double>(bytes) / 1024);
    } else {
        std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(bytes));
        return withNumber(kBytes, number);
    }
    // A decimal comma, as Russian writes it; none for a whole number.
    std::string shown = number;
    if (shown.size() > 2 && shown.compare(shown.size() - 2, 2, ".0") == 0) shown.resize(shown.size() - 2);
    if (const auto dot = shown.find('.'); dot != std::string::npos) shown[dot] = ',';
    return withNumber(bytes >= (std::uint64_t{1} << 20) ? kMegabytes.str() : kKilobytes.str(), shown);
}

std::string pageTooBigText(std::uint64_t bytes) {
    std::string text = withNumber(kTooBig, pageSizeText(bytes));
    text.replace(text.find("%2"), 2, pageSizeText(kPageTooBigForBrowsers));
    return text;
}

HtmlPageWriter::HtmlPageWriter(std::function<void(std::string_view)> out) : m_out(std::move(out)) {
    writeHead([this](std::string_view text) { put(text); });
}

void HtmlPageWriter::put(std::string_view text) {
    m_bytes += text.size();
    m_out(text);
}

void HtmlPageWriter::row(const Item& item) {
    // The item's own parameters, in the order it changes them, each then found among the page's
    // columns (a new one takes the next column).
    static thread_local std::vector<std::string> own;
    static thread_local ExportRow fields;
    own.clear();
    for (const auto& c : item.changes)
        if (std::find(own.begin(), own.end(), c.param) == own.end()) own.push_back(c.param);
    exportRow(item, own, fields);
    // The parameters' cells first, as an object by column number (0 for none), then the fixed
    // columns up to the last that is not empty: most records lack most lines.
    m_piece += m_rows++ ? ",\n[" : "\n[";
    bool opened = false;
    for (std::size_t p = 0; p < own.size(); ++p) {
        const ExportField& f = fields[kExportColumns.size() + p];
        if (f.text.empty()) continue;
        std::size_t column = 0;
        while (column < m_params.size() && m_params[column] != own[p])
            ++column;
        if (column == m_params.size()) m_params.push_back(own[p]);
        m_piece += opened ? ",\"" : "{\"";
        opened = true;
        m_piece += std::to_string(column);
        m_piece += "\":";
        if (f.number)
            m_piece += f.text;
        else
            appendJsonString(m_piece, f.text, true);
    }
    m_piece += opened ? "}" : "0";
    std::size_t last = kExportColumns.size();
    while (last > 0 && fields[last - 1].text.empty())
        --last;
    for (std::size_t i = 0; i < last; ++i) {
        const ExportField& f = fields[i];
        m_piece += ',';
        if (i == kArtefactColumn && !f.text.empty())
            appendJsonString(m_piece, kYes.str(), true);
        else if (f.number && !f.text.empty())
            m_piece += f.text;
        else
            appendJsonString(m_piece, f.text, true);
    }
    m_piece += ']';
    if (m_piece.size() >= kPiece) {
        put(m_piece);
        m_piece.clear();
    }
}

void HtmlPageWriter::records(const std::string& basePath,
                             std::vector<std::pair<std::uint64_t, std::size_t>> wanted) {
    m_piece += m_rows ? "\n]</script>\n" : "]</script>\n";
    // The columns of the parameters, the colours' names and the script, before the records: the
    // table works while the browser still reads the records' lines.
    m_piece += "<script type=\"application/json\" id=\"page\">{\"params\":[";
    for (std::size_t p = 0; p < m_params.size(); ++p) {
        if (p) m_piece += ',';
        appendJsonString(m_piece, m_params[p], true);
    }
    m_piece += "],\"colours\":[";
    for (std::size_t c = 0; c < kColourNames.size(); ++c)
        m_piece += (c ? ",\"" : "\"") + std::string(kColourNames[c]) + "\"";
    m_piece += "]}</script>\n<script>";
    m_piece += kScript;
    m_piece += "</script>\n<script type=\"application/json\" id=\"records\">{";
    m_recordsDone = true;
    std::sort(wanted.begin(), wanted.end());
    bool first = true;
    if (!basePath.empty() && !wanted.empty()) {
        RecordReader reader(basePath);
        Record record;
        std::uint64_t index = 0;
        auto next = wanted.begin();
        // A record nobody wants is passed up to its marker without its lines being read one by
        // one. An empty record is never refused, and counts when it is returned.
        auto wants = [&](std::string_view) {
            ++index;
            while (next != wanted.end() && next->first < index)
                ++next;
            return next != wanted.end() && next->first == index;
        };
        std::string line;
        while (next != wanted.end() && reader.next(record, wants)) {
            if (record.empty()) {
                ++index;
                continue;
            }
            if (std::hash<std::string>{}(itemName(record[0])) != next->second) continue;
            m_piece += first ? "\n\"" : ",\n\"";
            first = false;
            m_piece += std::to_string(index);
            m_piece += "\":[";
            for (std::size_t i = 0; i < record.size(); ++i) {
                // The line led by the digit of its colour.
                line.assign(1, static_cast<char>('0' + static_cast<int>(lineColour(record[i]))));
                line += record[i];
                if (i) m_piece += ',';
                appendJsonString(m_piece, line, true);
            }
            m_piece += ']';
            if (m_piece.size() >= kPiece) {
                put(m_piece);
                m_piece.clear();
            }
        }
    }
    m_piece += first ? "}</script>\n" : "\n}</script>\n";
}

void HtmlPageWriter::finish() {
    if (!m_recordsDone) records({}, {});
    // The page's size is known only now: the end is measured with a size text as long as the one
    // it will hold, which changes the size by a few bytes at most.
    const auto end = [](std::uint64_t total) {
        std::string text = "<script type=\"application/json\" id=\"end\">{\"size\":";
        appendJsonString(text, withNumber(kPageSize, pageSizeText(total)), true);
        if (total > kPageTooBigForBrowsers) {
            text += ",\"warning\":";
            appendJsonString(text, pageTooBigText(total), true);
        }
        return text + "}</script>\n</body>\n</html>\n";
    };
    const std::uint64_t sofar = m_bytes + m_piece.size();
    std::uint64_t total = sofar + end(sofar).size();
    total = sofar + end(total).size();
    m_piece += end(total);
    put(m_piece);
    m_piece.clear();
}

void writeHtmlPage(const std::vector<Item>& items, const std::string& basePath,
                   const std::function<void(std::string_view)>& out) {
    HtmlPageWriter page(out);
    std::vector<std::pair<std::uint64_t, std::size_t>> wanted;
    wanted.reserve(items.size());
    for (const auto& item : items) {
        page.row(item);
        wanted.emplace_back(item.index, std::hash<std::string>{}(item.name));
    }
    page.records(basePath, std::move(wanted));
    page.finish();
}

} // namespace zd
