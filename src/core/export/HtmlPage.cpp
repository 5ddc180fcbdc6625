// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export/HtmlPage.h"

#include "core/export/Export.h"
#include "core/export/ExportRow.h"
#include "core/items/ItemVersions.h"
#include "core/model/LineColour.h"
#include "core/storage/Base.h"
#include "core/text/Cp1251.h"

#include <algorithm>
#include <array>
#include <charconv>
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
// A title added without its column, or a column without its title, fails the build here.
static_assert(kTitles.size() == kExportColumns.size());

constexpr auto kPageTitle = W("Таблица предметов");
constexpr auto kFilterHint = W("Слова из названия предмета: таблица сужается по мере ввода");
// The script's narrow puts the shown and total row counts in %1 and %2; the text reaches it
// through the count span's data-text attribute.
constexpr auto kCount = W("Предметов: %1 из %2");
constexpr auto kRecordHint = W("Щёлкните строку таблицы, чтобы увидеть описание предмета.");
constexpr auto kRecordMissing =
    W("Описания этого предмета нет на странице: в базе его не нашлось, когда страница сохранялась.");
// Shown when a row is clicked before the records' script has been read, that is before
// DOMContentLoaded.
constexpr auto kRecordLoading = W("Описания предметов ещё загружаются: щёлкните строку чуть позже.");
constexpr auto kNoScript = W("Таблица предметов показывается только со включённым JavaScript.");
constexpr auto kYes = W("да");
constexpr auto kVersionsTitle = W("Версий");
// Its %1 is filled by withNumber with pageSizeText; the result goes in the size of the end script.
constexpr auto kPageSize = W("Размер страницы: %1");
// Both marks are filled by pageTooBigText: %1 with the page's size, %2 with
// kPageTooBigForBrowsers.
constexpr auto kTooBig = W("Страница вышла размером %1: браузеры не открывают страниц больше %2. "
                           "Выберите часть описаний запросом или сохраните таблицу в CSV.");
// The units pageSizeText picks from: megabytes from 1 MiB up, kilobytes from 1024 bytes up, bytes
// below.
constexpr auto kMegabytes = W("%1 МБ");
constexpr auto kKilobytes = W("%1 КБ");
constexpr auto kBytes = W("%1 байт");

// The class names of the line colours, in the order of LineColour.
constexpr std::array<std::string_view, kLineColourCount> kColourNames = {"red",     "yellow", "lime", "green",
                                                                         "fuchsia", "blue",   "white"};

// UTF-8 text as HTML text or an attribute's value in double or single quotes.
std::string html(std::string_view utf8) {
    // Escapes byte by byte: every escaped letter is ASCII, and every byte of a multi-byte UTF-8
    // letter is 0x80 or above, so no letter is split; the reserve covers a text with nothing to
    // escape.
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
    // Windows-1251 texts are converted first, so the escaping works on UTF-8.
    return html(cp1251ToUtf8(cp1251));
}

std::string hexColour(std::uint32_t rgb) {
    char buf[8];
    // Only the low 24 bits count: 0x1FF8000 gives "#ff8000".
    std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
    return buf;
}

// The page's fixed style; writeHead appends the pane and line colours after it, inside the same
// style element.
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
  var blocks = JSON.parse(document.getElementById('rows').textContent);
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

  // The rows come in blocks of BLOCK, a column at a time (HtmlPage.h has the layout); the shared
  // texts of all blocks make one list. A block's column is decoded when it is first wanted.
  var BLOCK = 4096, total = 0, shared = [], decoded = [];
  for (k = 0; k < blocks.length; k++) {
    total += blocks[k][0];
    for (c = 0; c < blocks[k][1].length; c++) shared.push(blocks[k][1][c]);
  }
  for (c = 0; c < heads.length; c++) decoded.push([]);
  var DIGITS = ' !#$%\'()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~';
  var digit = [];
  for (k = 0; k < 128; k++) digit.push(90);
  for (k = 0; k < DIGITS.length; k++) digit[DIGITS.charCodeAt(k)] = k;

  // The cells of a block's column as far as they are decoded: their values (a number, a text, or
  // '' where the record lacks the line) and, where a number's text is not what the browser writes
  // of it, that text. Decoded as far as a row wanted, and on from there when a later one is: the
  // first screen needs the first rows of each column only. A code of a page spoilt by hand (a
  // letter that is no digit) ends the column there.
  function part(column, b) {
    var p = decoded[column][b];
    if (!p) {
      var from = blocks[b][column + 2];
      p = decoded[column][b] = {from: from, codes: typeof from === 'string' ? from : from ? from[0] : '',
                                count: blocks[b][0], delta: column === 0, values: [], exact: null, at: 0, next: 1,
                                base: 0};
    }
    return p;
  }
  function upTo(part, row) {
    var values = part.values, i = values.length;
    if (i > row) return part;
    var from = part.from, codes = part.codes, count = part.count, at = part.at, next = part.next;
    var base = part.base, end = codes.length, x, m, d, kind, p, n, t, text, q;
    while (i <= row && at < end) {
      x = 0;
      m = 1;
      while ((d = digit[codes.charCodeAt(at++)]) >= 45 && d < 90) {
        x += (d - 45) * m;
        m *= 45;
      }
      if (!(d < 45)) {
        at = end;
        break;
      }
      x += d * m;
      if (x < 2147483648) {
        kind = x & 3;
        p = x >>> 2;
      } else {
        kind = x % 4;
        p = (x - kind) / 4;
      }
      if (kind === 0) {
        for (n = 0; n < p && i < count; n++) values[i++] = '';
      } else if (kind === 1) {
        n = p < 2147483648 ? (p >>> 1) ^ -(p & 1) : p % 2 ? -(p + 1) / 2 : p / 2;
        if (part.delta) n = base = base + n;
        values[i++] = n;
      } else if (kind === 2) {
        values[i++] = shared[p];
      } else if (p === 0) {
        t = from[next++];
        n = Number(t);
        values[i] = isNaN(n) ? t : n;
        (part.exact || (part.exact = {}))[i++] = t;
      } else {
        text = '';
        for (n = 0; n < p; n++) {
          q = 0;
          m = 1;
          while ((d = digit[codes.charCodeAt(at++)]) >= 45 && d < 90) {
            q += (d - 45) * m;
            m *= 45;
          }
          q += d * m;
          text += (n ? ' ' : '') + (q % 2 ? from[next++] : shared[q / 2]);
        }
        values[i++] = text;
      }
    }
    if (at >= end) while (i < count) values[i++] = '';
    part.at = at;
    part.next = next;
    part.base = base;
    return part;
  }
  function cell(row, column) {
    var i = row % BLOCK;
    return upTo(part(column, Math.floor(row / BLOCK)), i).values[i];
  }
  // A cell as the page writes it.
  function shownText(row, column) {
    var i = row % BLOCK, p = upTo(part(column, Math.floor(row / BLOCK)), i);
    return p.exact && p.exact[i] !== undefined ? p.exact[i] : String(p.values[i]);
  }
  // A whole column's values, in the page's order.
  function columnValues(column) {
    var values = new Array(total), r = 0;
    for (var b = 0; b < blocks.length; b++) {
      var v = upTo(part(column, b), BLOCK).values;
      for (var i = 0; i < v.length; i++) values[r++] = v[i];
    }
    return values;
  }

  // Each column as wide as its longest text (the exporter measured it) or its title, at most
  // about 40 letters: the columns keep their widths as the rows go by.
  (function () {
    var sum = 0;
    for (var col = 0; col < heads.length; col++) {
      var longest = Math.max(heads[col].textContent.length + 2, page.longest[col] || 0);
      var px = Math.round(Math.min(longest, 40) * 7.5 + 16);
      heads[col].style.width = px + 'px';
      sum += px;
    }
    table.style.width = sum + 'px';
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
    var n = total;
    order = new Array(n);
    for (k = 0; k < n; k++) order[k] = k;
    if (state.column >= 0) {
      var values = columnValues(state.column);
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
        names = columnValues(1);
        for (k = 0; k < total; k++) names[k] = String(names[k]).toLowerCase();
      }
      shown = [];
      for (var r = 0; r < order.length; r++) {
        var pass = true;
        for (var w = 0; w < wanted.length && pass; w++) pass = names[order[r]].indexOf(wanted[w]) >= 0;
        if (pass) shown.push(order[r]);
      }
    }
    count.textContent = count.getAttribute('data-text').replace('%1', shown.length).replace('%2', total);
  }

  function rowOf(position) {
    var tr = document.createElement('tr'), index = shownText(position, 0);
    tr.setAttribute('data-i', index);
    if (index === state.open) tr.className = 'open';
    for (var col = 0; col < heads.length; col++) {
      var v = cell(position, col), td = document.createElement('td');
      if (typeof v === 'number') td.className = 'n';
      if (v !== '') {
        var text = shownText(position, col);
        td.textContent = text;
        if (typeof v === 'string' && text.length > 20) td.title = text;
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
      if (shownText(shown[p], 0) !== index) continue;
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
    // The text must hold "%1": otherwise find gives npos and std::string::replace throws
    // std::out_of_range. Only the first "%1" is replaced.
    out.replace(out.find("%1"), 2, number);
    return out;
}

void writeHead(const std::function<void(std::string_view)>& out) {
    // Everything up to the opening bracket of the rows' JSON array goes out in one call: endBlock
    // continues that array and records closes it.
    std::string text = "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // The style element is left open, because the colours are appended to it below.
    text += "<title>" + htmlCp(kPageTitle) + "</title>\n<style>" + kStyle;
    // The result pane's colours.
    text += "#record { background: " + hexColour(kPaneBackgroundRgb) + "; color: " + hexColour(kPaneTextRgb) +
            "; }\n";
    // One class per line colour, .c-red and so on: the script names a line's class by looking its
    // colour digit up in page.colours, which lists kColourNames in the same order.
    for (int i = 0; i < kLineColourCount; ++i)
        text += ".c-" + std::string(kColourNames[i]) +
                " { color: " + hexColour(lineColourRgb(static_cast<LineColour>(i))) + "; }\n";
    text += "</style>\n</head>\n<body>\n";
    text += "<div id=\"bar\"><input id=\"filter\" type=\"search\" autocomplete=\"off\" placeholder=\"" +
            htmlCp(kFilterHint) + "\" title=\"" + htmlCp(kFilterHint) + "\">";
    // data-text carries kCount's two marks for the script to fill; the size span stays empty until
    // the end script is read.
    text +=
        "<span id=\"count\" data-text=\"" + htmlCp(kCount) + "\"></span><span id=\"size\"></span></div>\n";
    text += "<noscript><p>" + htmlCp(kNoScript) + "</p></noscript>\n";
    text += "<div id=\"wrap\" tabindex=\"0\"><table id=\"items\">\n<thead><tr>";
    // data-key holds the column's CSV key: the script takes its keys from these attributes, so a
    // sort saved in the address names the key, not the title.
    for (std::size_t i = 0; i < kExportColumns.size(); ++i)
        text +=
            "<th tabindex=\"0\" data-key=\"" + html(kExportColumns[i]) + "\">" + htmlCp(kTitles[i]) + "</th>";
    text += "</tr></thead>\n<tbody></tbody></table></div>\n";
    // The script reads the pane's three texts from these attributes; the hint is also the pane's
    // first content.
    text += "<div id=\"record\" data-hint=\"" + htmlCp(kRecordHint) + "\" data-missing=\"" +
            htmlCp(kRecordMissing) + "\" data-loading=\"" + htmlCp(kRecordLoading) + "\">" +
            htmlCp(kRecordHint) + "</div>\n";
    // The rows script stays open, and the row blocks follow as they are written.
    text += "<script type=\"application/json\" id=\"rows\">[";
    out(text);
}

// Output gathered into pieces of about this size: one call of `out` per piece, not per row.
constexpr std::size_t kPiece = 1 << 16;

} // namespace

std::string pageSizeText(std::uint64_t bytes) {
    char number[32];
    // From 1 MiB the size is in megabytes with one decimal: 1,572,864 bytes gives "1.5", which
    // becomes "1,5" below.
    if (bytes >= (std::uint64_t{1} << 20)) {
        std::snprintf(number, sizeof number, "%.1f", static_cast<double>(bytes) / (1 << 20));
    } else if (bytes >= 1024) {
        std::snprintf(number, sizeof number, "%.1f", static_cast<double>(bytes) / 1024);
    } else {
        // Below 1024 the count is written whole, with no decimal to change.
        std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(bytes));
        return withNumber(kBytes, number);
    }
    // A decimal comma, as Russian writes it; none for a whole number.
    std::string shown = number;
    // A trailing ".0" is dropped: 2,097,152 bytes gives "2.0", then "2".
    if (shown.size() > 2 && shown.compare(shown.size() - 2, 2, ".0") == 0) shown.resize(shown.size() - 2);
    if (const auto dot = shown.find('.'); dot != std::string::npos) shown[dot] = ',';
    // The unit follows the same test as the number: sizes of 1 MiB and up are in megabytes.
    return withNumber(bytes >= (std::uint64_t{1} << 20) ? kMegabytes.str() : kKilobytes.str(), shown);
}

std::string pageTooBigText(std::uint64_t bytes) {
    // The page's size goes in %1 first; kPageTooBigForBrowsers, written by the same pageSizeText,
    // then replaces %2.
    std::string text = withNumber(kTooBig, pageSizeText(bytes));
    text.replace(text.find("%2"), 2, pageSizeText(kPageTooBigForBrowsers));
    return text;
}

HtmlPageWriter::HtmlPageWriter(std::function<void(std::string_view)> out) : m_out(std::move(out)) {
    // The head is written through put, so m_bytes counts its bytes and the size that finish writes
    // includes them.
    writeHead([this](std::string_view text) { put(text); });
}

void HtmlPageWriter::put(std::string_view text) {
    // m_bytes counts every byte handed to m_out; finish adds what m_piece still holds.
    m_bytes += text.size();
    m_out(text);
}

void HtmlPageWriter::row(const Item& item) {
    // The item's own parameters, in the order it changes them (then those only its versions
    // change), each then found among the page's columns (a new one takes the next column).
    static thread_local std::vector<std::string> own;
    static thread_local ExportRow fields;
    auto addOwn = [](const std::string& param) {
        if (std::find(own.begin(), own.end(), param) == own.end()) own.push_back(param);
    };
    own.clear();
    for (const auto& c : item.changes)
        addOwn(c.param);
    // Parameters that only the item's versions vary still get a place, so that their ranges can be
    // shown.
    if (item.versions)
        for (const FieldRange& r : item.versions->ranges)
            if (r.parameter) addOwn(r.key);
    // fields is kept per thread across rows, so its strings keep their room.
    exportRow(item, own, fields);
    for (std::size_t i = 0; i < kExportColumns.size(); ++i) {
        const ExportField& f = fields[i];
        // An artefact's "true" is shown as the page's word for yes; any other fixed column shows
        // the range across the item's versions when rangeOf finds one for its key, else the item's
        // own value.
        if (i == kArtefactColumn && !f.text.empty())
            cell(i, kYes.str(), false);
        else if (const FieldRange* r = rangeOf(item, kExportColumns[i], false))
            cell(i, rangeText(*r), false);
        else
            cell(i, f.text, f.number);
    }
    // A column after the fixed ones, as the parameters' are, found by its place rather than its
    // title: a parameter a record names so keeps a column of its own.
    auto columnOf = [&](const std::string& title, bool versions) {
        std::size_t column = 0;
        // A column matches when its title is the same and it is, or is not, the versions column as
        // asked, so a parameter whose name equals the versions title still gets a column of its
        // own.
        while (column < m_params.size() &&
               (m_params[column] != title || (column == m_versionsColumn) != versions))
            ++column;
        // A title no earlier row used takes the next column for the rest of the page; rows written
        // before it have no code in that column, and the script reads them as empty.
        if (column == m_params.size()) {
            m_params.push_back(title);
            if (versions) m_versionsColumn = column;
        }
        return kExportColumns.size() + column;
    };
    for (std::size_t p = 0; p < own.size(); ++p) {
        const ExportField& f = fields[kExportColumns.size() + p];
        // A parameter that varies across the item's versions shows its range instead of the item's
        // own value.
        if (const FieldRange* r = rangeOf(item, own[p], true)) {
            cell(columnOf(own[p], false), rangeText(*r), false);
            continue;
        }
        // Skipped before columnOf is called, so a parameter with neither a range nor a value
        // creates no column.
        if (f.text.empty()) continue;
        cell(columnOf(own[p], false), f.text, f.number);
    }
    // Items with versions get their count in the versions column, passed as a number so that the
    // script sorts it as one.
    if (const std::size_t count = versionCount(item))
        cell(columnOf(kVersionsTitle.str(), true), std::to_string(count), true);
    ++m_rows;
    // Every kPageBlockRows rows the block is written out; the script finds a row's block by
    // dividing by its BLOCK, which must equal this count.
    if (++m_blockRows == kPageBlockRows) endBlock();
}

namespace {

void appendCode(std::string& out, std::uint64_t code) {
    // Little-endian base 45: each digit but the last comes from kPageDigits[45..89], the last from
    // [0..44], which is how the script finds where a code ends. Code 100 gives index 55 (100 % 45
    // = 10), then index 2; the script reads (55 - 45) + 2 × 45 = 100. Codes below 45 take one
    // letter.
    while (code >= 45) {
        out += kPageDigits[45 + code % 45];
        code /= 45;
    }
    out += kPageDigits[code];
}

// The browser's numbers hold whole numbers exactly up to 2^53; a code holds the zigzag of a
// difference of two numbers, times four: numbers below 2^48 keep every code below 2^53.
constexpr std::int64_t kExactNumbers = std::int64_t{1} << 48;

} // namespace

void HtmlPageWriter::cell(std::size_t column, std::string_view value, bool number) {
    // An empty value writes nothing: the next cell's gap code, or the end of the column's codes,
    // stands for it.
    if (value.empty()) return;
    // m_columns grows as new parameter columns appear; a column first used at a late row starts
    // with a gap code.
    if (column >= m_columns.size()) m_columns.resize(column + 1);
    Column& c = m_columns[column];
    // The empty cells before this one, as one code.
    if (c.filled < m_blockRows) appendCode(c.codes, (m_blockRows - c.filled) * 4);
    // filled is one past the last row given a cell: after a cell on row 1 (filled 2), a cell on
    // row 5 first writes code 12, kind 0 with rows 2 to 4 empty.
    c.filled = m_blockRows + 1;
    // Every byte of Windows-1251 is one letter in the browser.
    c.longest = std::max(c.longest, value.size());
    if (number) {
        std::int64_t v = 0;
        // The whole text must parse as a std::int64_t; a partial parse or an overflow leaves it to
        // the text code below.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
        char canonical[24];
        const auto written = std::to_chars(canonical, canonical + sizeof canonical, v).ptr;
        // Only a number the browser writes back as the same text goes as a number code.
        if (error == std::errc() && end == value.data() + value.size() && v > -kExactNumbers &&
            v < kExactNumbers && std::string_view(canonical, written - canonical) == value) {
            // Only column 0, the record number, is coded as the difference from the block's
            // previous value, which keeps codes short for rising numbers; the script adds it back
            // with its own base. Numbers 5, 6, 9 give differences 5, 1, 3, zigzags 10, 2, 6 and
            // codes 41, 9, 25.
            const std::int64_t d = column == 0 ? v - c.base : v;
            if (column == 0) c.base = v;
            // Zigzag maps 0, -1, 1, -2, 2 to 0, 1, 2, 3, 4, so small numbers of either sign take
            // few letters; -1 gives code 5.
            const auto zigzag =
                d >= 0 ? static_cast<std::uint64_t>(d) * 2 : static_cast<std::uint64_t>(-d) * 2 - 1;
            appendCode(c.codes, zigzag * 4 + 1);
            return;
        }
        // A number that fails those tests, such as "007", "2.5" or one past 2^48, goes as code 3
        // (kind 3 with no pieces) with its text in the column's list; the script shows that text
        // and sorts by its Number().
        appendCode(c.codes, 3);
        // The texts follow the codes in the column's JSON array, each led by a comma; endBlock
        // writes the codes first.
        c.texts += ',';
        appendJsonString(c.texts, value, true);
        return;
    }
    text(c, value);
}

void HtmlPageWriter::text(Column& c, std::string_view value) {
    // A text already shared, or shared now at its second sighting, goes whole as kind 2 with its
    // shared number.
    if (const std::int64_t whole = shared(value); whole >= 0) {
        appendCode(c.codes, static_cast<std::uint64_t>(whole) * 4 + 2);
        return;
    }
    // Word by word (a single word has been looked at whole): each shared word as its number, the
    // words between them as one text.
    if (value.find(' ') == std::string_view::npos) {
        // One piece, a listed text: kind 3 with no pieces is kept for numbers written as text,
        // which the script turns into a Number, so a word such as "12" must go as a one-piece text
        // to stay a text.
        appendCode(c.codes, 1 * 4 + 3);
        appendCode(c.codes, 1);
        c.texts += ',';
        appendJsonString(c.texts, value, true);
        return;
    }
    // m_pieces holds (code, text) pairs: an even code is twice a shared word's number, and code 1
    // is a run of unshared words taken from the column's texts.
    m_pieces.clear();
    std::string run;
    bool inRun = false;
    std::size_t from = 0;
    while (true) {
        const std::size_t space = value.find(' ', from);
        const std::string_view word =
            value.substr(from, space == std::string_view::npos ? std::string_view::npos : space - from);
        const std::int64_t id = shared(word);
        if (id >= 0) {
            if (inRun) m_pieces.emplace_back(1, std::move(run));
            m_pieces.emplace_back(static_cast<std::size_t>(id) * 2, std::string());
            run.clear();
            inRun = false;
        } else {
            // Unshared words next to each other make one run, joined with the single space that
            // the script puts back between pieces. "ring of fire" with only "of" shared gives
            // pieces (1, "ring"), (twice its number), (1, "fire"), so codes 15, 1, the even code
            // and 1.
            if (inRun) run += ' ';
            run += word;
            inRun = true;
        }
        if (space == std::string_view::npos) break;
        from = space + 1;
    }
    if (inRun) m_pieces.emplace_back(1, std::move(run));
    // The piece count times four plus 3, then each piece's code.
    appendCode(c.codes, m_pieces.size() * 4 + 3);
    for (const auto& [code, piece] : m_pieces) {
        appendCode(c.codes, code);
        if (code == 1) {
            c.texts += ',';
            appendJsonString(c.texts, piece, true);
        }
    }
}

std::int64_t HtmlPageWriter::shared(std::string_view text) {
    // A text shared before keeps its first number for the whole page; once kPageSharedTexts texts
    // are shared, no new one is.
    if (const auto found = m_shared.find(text); found != m_shared.end()) return found->second;
    if (m_shared.size() >= kPageSharedTexts) return -1;
    // A text seen once is remembered by its hash in a slot of a fixed table: a text is shared the
    // second time it comes while its slot still holds it, and a hash that two texts share only
    // makes one text shared sooner.
    if (!m_seen) m_seen = std::make_unique<std::array<std::uint64_t, 1 << 17>>();
    // Or-ing in 1 keeps every remembered hash odd, so a slot still at zero never matches.
    const std::uint64_t h = std::hash<std::string_view>{}(text) | 1;
    // 2^17 slots: another text landing in the same slot takes it over, and the first text must
    // then come twice more before it is shared.
    std::uint64_t& slot = (*m_seen)[h % m_seen->size()];
    if (slot != h) {
        slot = h;
        return -1;
    }
    // Numbers are given in order of sharing, from 0; the script joins every block's new texts into
    // one list in block order, so a number is the text's place in that list.
    const auto id = static_cast<std::uint32_t>(m_shared.size());
    m_shared.emplace(m_sharedTexts.emplace_back(text), id);
    m_newShared += ',';
    // New shared texts wait in m_newShared until the block ends, each led by a comma.
    appendJsonString(m_newShared, text, true);
    return id;
}

void HtmlPageWriter::endBlock() {
    // With no rows since the last block, as after a whole number of blocks or with no rows at all,
    // nothing is written.
    if (m_blockRows == 0) return;
    // m_rows already counts this block's rows, so a larger m_rows means a block was written before
    // and a comma is needed.
    m_piece += m_rows > m_blockRows ? ",\n[" : "\n[";
    // A block is [rows, [new shared texts], column 0, column 1, ...]: the script reads the count
    // at 0, the texts at 1 and column c at c + 2.
    m_piece += std::to_string(m_blockRows);
    m_piece += ",[";
    // Skips the leading comma of the first text.
    if (!m_newShared.empty()) m_piece.append(m_newShared, 1);
    m_piece += ']';
    std::size_t last = m_columns.size();
    // Trailing columns with no codes are left out, because the script reads a column past the
    // block's end as all empty.
    while (last > 0 && m_columns[last - 1].codes.empty())
        --last;
    for (std::size_t i = 0; i < last; ++i) {
        Column& c = m_columns[i];
        m_piece += ',';
        if (c.codes.empty()) {
            // 0 for a column with no codes: the script takes a falsy entry as no codes, every cell
            // empty.
            m_piece += '0';
        } else {
            // The codes need no escape: their digits are none of JSON's or HTML's special letters.
            if (!c.texts.empty()) m_piece += '[';
            m_piece += '"';
            m_piece += c.codes;
            m_piece += '"';
            if (!c.texts.empty()) {
                m_piece += c.texts;
                m_piece += ']';
            }
        }
        // Written out whenever the piece passes kPiece, so a block of many columns is not held
        // whole.
        if (m_piece.size() >= kPiece) {
            put(m_piece);
            m_piece.clear();
        }
    }
    m_piece += ']';
    // Codes, texts and the number base start again with each block, as the script starts each
    // block's column at base 0; longest is kept.
    for (Column& c : m_columns) {
        c.codes.clear();
        c.texts.clear();
        c.filled = 0;
        c.base = 0;
    }
    m_newShared.clear();
    m_blockRows = 0;
    if (m_piece.size() >= kPiece) {
        put(m_piece);
        m_piece.clear();
    }
}

void HtmlPageWriter::records(const std::string& basePath,
                             std::vector<std::pair<std::uint64_t, std::size_t>> wanted) {
    // The last, partly filled block is written before the rows array is closed.
    endBlock();
    // With no rows the array is the bare "[" from writeHead closed to "[]".
    m_piece += m_rows ? "\n]</script>\n" : "]</script>\n";
    // The columns of the parameters, each column's longest text, the colours' names and the
    // script, before the records: the table works while the browser still reads the records' lines.
    m_piece += "<script type=\"application/json\" id=\"page\">{\"params\":[";
    for (std::size_t p = 0; p < m_params.size(); ++p) {
        if (p) m_piece += ',';
        appendJsonString(m_piece, m_params[p], true);
    }
    m_piece += "],\"longest\":[";
    // One width per column, fixed and parameter alike; a column never given a cell gets 0, and the
    // script then sizes it by its title.
    for (std::size_t i = 0; i < kExportColumns.size() + m_params.size(); ++i) {
        if (i) m_piece += ',';
        m_piece += std::to_string(i < m_columns.size() ? m_columns[i].longest : 0);
    }
    m_piece += "],\"colours\":[";
    for (std::size_t c = 0; c < kColourNames.size(); ++c)
        m_piece += (c ? ",\"" : "\"") + std::string(kColourNames[c]) + "\"";
    m_piece += "]}</script>\n<script>";
    m_piece += kScript;
    m_piece += "</script>\n<script type=\"application/json\" id=\"records\">{";
    // Set before the records are written, so that finish does not write them again.
    m_recordsDone = true;
    // Pairs sort by record number, then by hash, so the base is read once from start to end.
    std::sort(wanted.begin(), wanted.end());
    bool first = true;
    // With no base path or no rows the records object stays empty, and a click on any row shows
    // the missing-record text.
    if (!basePath.empty() && !wanted.empty()) {
        RecordReader reader(basePath);
        Record record;
        std::uint64_t index = 0;
        auto next = wanted.begin();
        // A record nobody wants is passed up to its marker without its lines being read one by
        // one. An empty record is never refused, and counts when it is returned.
        auto wants = [&](std::string_view) {
            // The first record is number 1, matched against item.index; wanted numbers already
            // passed are stepped over.
            ++index;
            while (next != wanted.end() && next->first < index)
                ++next;
            return next != wanted.end() && next->first == index;
        };
        std::string line;
        // Reading stops once the last wanted record has been passed, not at the end of the base.
        while (next != wanted.end() && reader.next(record, wants)) {
            if (record.empty()) {
                ++index;
                continue;
            }
            // The name's hash must match the item's: a record whose name has changed since the
            // items were read is left out, and its row then shows the missing-record text.
            if (std::hash<std::string>{}(itemName(record[0])) != next->second) continue;
            m_piece += first ? "\n\"" : ",\n\"";
            first = false;
            // The key is the record number as text, which the script looks up with the row's
            // data-i, the text of its number column.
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
    // Closes the records object, left empty when no record was written.
    m_piece += first ? "}</script>\n" : "\n}</script>\n";
}

void HtmlPageWriter::finish() {
    // A page whose records were never asked for still gets its script and an empty records object.
    if (!m_recordsDone) records({}, {});
    // The page's size is known only now: the end is measured with a size text as long as the one
    // it will hold, which changes the size by a few bytes at most.
    const auto end = [](std::uint64_t total) {
        std::string text = "<script type=\"application/json\" id=\"end\">{\"size\":";
        appendJsonString(text, withNumber(kPageSize, pageSizeText(total)), true);
        // The warning comes only past kPageTooBigForBrowsers; the script then shows it in place of
        // the size, in red.
        if (total > kPageTooBigForBrowsers) {
            text += ",\"warning\":";
            appendJsonString(text, pageTooBigText(total), true);
        }
        return text + "}</script>\n</body>\n</html>\n";
    };
    // Bytes already out plus those still held.
    const std::uint64_t sofar = m_bytes + m_piece.size();
    // First estimate, with the size text built from the bytes before the end only.
    std::uint64_t total = sofar + end(sofar).size();
    // Second estimate, with the size text built from the first, which already counts the end.
    total = sofar + end(total).size();
    m_piece += end(total);
    put(m_piece);
    m_piece.clear();
}

void writeHtmlPage(const std::vector<Item>& items, const std::string& basePath,
                   const std::function<void(std::string_view)>& out) {
    // The writer's constructor has already written the head.
    HtmlPageWriter page(out);
    std::vector<std::pair<std::uint64_t, std::size_t>> wanted;
    wanted.reserve(items.size());
    for (const auto& item : items) {
        page.row(item);
        // Each row's number and a hash of its name: records finds the row's record by the first
        // and checks it with the second.
        wanted.emplace_back(item.index, std::hash<std::string>{}(item.name));
    }
    // Rows first, then records, then finish: records closes the rows array and finish ends the
    // page, so this order cannot change.
    page.records(basePath, std::move(wanted));
    page.finish();
}

} // namespace zd
