// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a base as items and writing them as JSON and CSV. The CSV is read back by an RFC 4180
// reader written here, apart from the writer.
#include "core/export/Export.h"
#include "core/export/ExportRow.h"
#include "core/export/HtmlPage.h"
#include "core/items/ItemTable.h"

#include "core/text/Cp1251.h"
#include "support/FailingFileSystem.h"
#include "support/Identifications.h"
#include "support/PageData.h"
#include "support/TempDir.h"
#include "support/ThrowingFileSystem.h"
#include "support/VariedItems.h"

#include <functional>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace zd;
using zd::test::cp;
using zd::test::cps;
using zd::test::crlf;
using zd::test::Json;
using zd::test::PageCell;
using zd::test::pageData;
using zd::test::readPageTable;
using zd::test::rec;
using zd::test::TempDir;

namespace {

// Rows of fields: quoted fields may hold commas, doubled quotes and line breaks.
std::vector<std::vector<std::string>> readCsv(std::string_view text) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    if (!rows.back().empty() || !field.empty())
        rows.back().push_back(field);
    else
        rows.pop_back();
    return rows;
}

std::string exported(const std::vector<Item>& items, ExportFormat format) {
    std::string out;
    ExportItems(items, format, [&](std::string_view piece) { out.append(piece); });
    return out;
}

const std::vector<std::string> kRing =
    cps({"Предмет 'ring silver кольцо'", " это броня, эту вещь можно одеть на палец.", "Особые свойства: нет",
         "Вес: 1, стоимость: 250, уровень: 12-20.", "ИзменЯет хитролл на 2.", "ИзменЯет хитролл на 1.",
         "(сказал \"беречь\", а не продавать)"});
const std::vector<std::string> kCloak =
    cps({"Предмет 'cloak плащ'", "Вы не сможете хранить эту вещь.", "ИзменЯет affected_by на скрытность.",
         "ИзменЯет армор класс на -3.", "строка, с запятой"});

} // namespace

TEST(LoadItems, EveryRecordOnceInBaseOrder) {
    TempDir dir;
    // An empty record (a marker after a marker) is no item but keeps its number.
    dir.write("b.db", crlf(test::cat({rec(kRing), {"<<--VORN-->>"}, rec(kCloak), {"typed by hand"}})));
    const LoadedItems loaded = LoadItems(dir.ws(), "b.db");
    EXPECT_TRUE(loaded.readWhole);
    ASSERT_EQ(loaded.items.size(), 3u);
    EXPECT_EQ(loaded.items[0].index, 1u);
    EXPECT_EQ(loaded.items[1].index, 3u);
    EXPECT_EQ(loaded.items[1].name, cp("cloak плащ"));
    // Lines after the last marker are the player's, and an item of their own.
    EXPECT_EQ(loaded.items[2].name, "typed by hand");
    EXPECT_TRUE(LoadItems(dir.ws(), "../b.db").items.empty());
}

// The export read as a stream writes what the export of the loaded table writes, byte for byte,
// for the whole base and for the records a choice takes; a choice that takes nothing writes
// nothing at all, so that the caller can say so.
TEST(ExportBase, WritesWhatTheTableExportWrites) {
    TempDir dir;
    // An empty record, a record whose "я" is typed small in a change line, the player's lines.
    std::vector<std::string> smallYa = kRing;
    smallYa[0] = cp("Предмет 'amulet амулет'");
    smallYa[4] = cp("Изменяет мудрость на 1.");
    dir.write("b.db",
              crlf(test::cat({rec(kRing), {"<<--VORN-->>"}, rec(kCloak), rec(smallYa), {"typed by hand"}})));
    const std::vector<Item> all = LoadItems(dir.ws(), "b.db").items;
    auto streamed = [&](ExportFormat format, const std::function<bool(const Item&)>& select,
                        std::uint64_t& n) {
        std::string out;
        n = ExportBase(
            dir.ws(), "b.db", format, [&](std::string_view piece) { out.append(piece); }, select);
        return out;
    };
    const std::function<bool(const Item&)> withChanges = [](const Item& item) {
        return !item.changes.empty();
    };
    const std::function<bool(const Item&)> none = [](const Item&) { return false; };
    for (ExportFormat format : {ExportFormat::Json, ExportFormat::Csv, ExportFormat::Html}) {
        SCOPED_TRACE(static_cast<int>(format));
        std::uint64_t n = 0;
        std::string table;
        ExportItems(dir.ws(), "b.db", all, format, [&](std::string_view piece) { table.append(piece); });
        EXPECT_EQ(streamed(format, {}, n), table);
        EXPECT_EQ(n, all.size());

        std::vector<Item> chosen;
        for (const Item& item : all)
            if (withChanges(item)) chosen.push_back(item);
        ASSERT_EQ(chosen.size(), 3u);
        table.clear();
        ExportItems(dir.ws(), "b.db", chosen, format, [&](std::string_view piece) { table.append(piece); });
        EXPECT_EQ(streamed(format, withChanges, n), table);
        EXPECT_EQ(n, 3u);

        EXPECT_EQ(streamed(format, none, n), "");
        EXPECT_EQ(n, 0u);
    }
    std::string out;
    EXPECT_EQ(ExportBase(dir.ws(), "../b.db", ExportFormat::Csv, [&](std::string_view p) { out.append(p); }),
              0u);
    EXPECT_EQ(out, "");
}

// A base parsed in two parts at once gives the items of one reading from the start: the same
// fields, numbers and places, whatever its line ends and encoding, with empty records about the
// middle; an end-of-file mark in the first half hides the second as it hides it from every reader;
// a file without byte positions (UTF-16) is read from its start.
TEST(LoadItems, TwoPartsGiveTheItemsOfOneReading) {
    auto records = [](std::size_t n) {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < n; ++i) {
            std::vector<std::string> r = i % 2 ? kCloak : kRing;
            r[0] += " " + std::to_string(i);
            lines.insert(lines.end(), r.begin(), r.end());
            lines.push_back("<<--VORN-->>");
            if (i % 97 == 0) lines.push_back("<<--VORN-->>"); // an empty record
        }
        return lines;
    };
    auto joined = [](const std::vector<std::string>& lines, const std::string& end) {
        std::string out;
        for (const auto& l : lines)
            out += l + end;
        return out;
    };
    const std::vector<std::string> lines = records(3000);
    std::vector<std::string> marked = lines;
    marked.insert(marked.begin() + 1000, "\x1a hidden from here");
    std::string utf8;
    for (const auto& l : lines)
        utf8 += cp1251ToUtf8(l) + "\r\n";
    std::string utf16 = "\xFF\xFE";
    for (unsigned char c : test::fromUtf8("UTF-16LE", utf8))
        utf16 += static_cast<char>(c);
    const std::vector<std::pair<const char*, std::string>> bases = {
        {"CR LF", joined(lines, "\r\n")},
        {"LF", joined(lines, "\n")},
        {"an end-of-file mark in the first half", joined(marked, "\r\n")},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8},
        // Bases are not read as UTF-16: whatever a reading from the start makes of it, two parts make too.
        {"UTF-16", utf16},
    };
    for (const auto& [name, bytes] : bases) {
        SCOPED_TRACE(name);
        TempDir dir;
        dir.write("b.db", bytes);
        const LoadedItems one = LoadItems(dir.ws(), "b.db", 1);
        const LoadedItems two = LoadItems(dir.ws(), "b.db", 2);
        ASSERT_FALSE(one.items.empty());
        EXPECT_EQ(exported(two.items, ExportFormat::Json), exported(one.items, ExportFormat::Json));
        ASSERT_EQ(two.items.size(), one.items.size());
        for (std::size_t i = 0; i < one.items.size(); ++i)
            ASSERT_EQ(two.items[i].offset, one.items[i].offset) << i;
        EXPECT_EQ(two.readWhole, one.readWhole);
    }
}

// A base of several segments (8 MB each) is written by two threads in turn: the CSV and the JSON
// are those a reading from the start writes, with a choice of records, and with an end-of-file
// mark in a later segment that hides the rest of the base; a choice of no record writes nothing.
TEST(ExportBase, ABigBaseInSegmentsWritesWhatOneReadingWrites) {
    std::string base;
    std::size_t records = 0;
    while (base.size() < (std::size_t{21} << 20)) {
        std::vector<std::string> r = records % 3 ? kCloak : kRing;
        r[0] += " " + std::to_string(records);
        for (const auto& l : r)
            base += l + "\r\n";
        base += "<<--VORN-->>\r\n";
        if (records % 1000 == 0) base += "<<--VORN-->>\r\n"; // an empty record
        ++records;
    }
    std::string marked = base;
    marked.insert(marked.find("<<--VORN-->>\r\n", std::size_t{10} << 20) + 14, "\x1a hidden from here\r\n");
    const std::function<bool(const Item&)> rings = [](const Item& item) {
        return item.name.find("ring") == 0;
    };
    // Versions of rings in the first segment and in the later ones: each segment's items have
    // theirs, as the loaded table's have.
    std::string store;
    for (const std::size_t n : {std::size_t{0}, std::size_t{3}, records / 2 / 3 * 3, (records - 1) / 3 * 3}) {
        std::vector<std::string> version = kRing;
        version[0] += " " + std::to_string(n);
        version[4] = cp("ИзменЯет хитролл на 5.");
        for (const auto& l : version)
            store += l + "\r\n";
        store += "<<--VORN-->>\r\n";
    }
    for (const auto& [name, bytes] : std::vector<std::pair<const char*, std::string>>{
             {"whole", base}, {"marked", marked}, {"with versions", base}}) {
        TempDir dir;
        dir.write("b.db", bytes);
        if (std::string(name) == "with versions") dir.write("b.db.versions", store);
        const std::vector<Item> all = LoadItems(dir.ws(), "b.db", 1).items;
        for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::Json}) {
            for (const bool choose : {false, true}) {
                SCOPED_TRACE(std::string(name) + (format == ExportFormat::Csv ? ", CSV" : ", JSON") +
                             (choose ? ", rings" : ", all"));
                std::vector<Item> items = all;
                if (choose) std::erase_if(items, [&](const Item& item) { return !rings(item); });
                std::string streamed;
                const std::uint64_t n = ExportBase(
                    dir.ws(), "b.db", format, [&](std::string_view piece) { streamed.append(piece); },
                    choose ? rings : std::function<bool(const Item&)>());
                EXPECT_EQ(n, items.size());
                EXPECT_TRUE(streamed == exported(items, format)) << "the export differs";
            }
        }
        std::string streamed;
        EXPECT_EQ(ExportBase(
                      dir.ws(), "b.db", ExportFormat::Json,
                      [&](std::string_view piece) { streamed.append(piece); },
                      [](const Item&) { return false; }),
                  0u);
        EXPECT_EQ(streamed, "");
    }
}

// A failure thrown in the middle of the work on a big base's parts reaches the caller as it was
// thrown and the program goes on: in the reading of the load's second half or of an export's later
// segment (both on threads of their own), and in the output of an export (a disk that failed
// behind it). No file is left open.
TEST(ExportBase, AFailureInAPartOrInTheOutputReachesTheCaller) {
    // Two segments of 8 MB, two halves.
    std::string base;
    for (std::size_t records = 0; base.size() < (std::size_t{13} << 20); ++records) {
        std::vector<std::string> r = records % 3 ? kCloak : kRing;
        r[0] += " " + std::to_string(records);
        for (const auto& l : r)
            base += l + "\r\n";
        base += "<<--VORN-->>\r\n";
    }
    TempDir dir;
    dir.write("b.db", base);
    struct OutputFailed {};
    const std::thread::id caller = std::this_thread::get_id();
    // A move of a reader beyond the start on a thread that is not the caller's throws: the start
    // of the load's second half, of an export's later segment.
    const auto onAThread = [caller](std::uint64_t offset) {
        return offset > 0 && std::this_thread::get_id() != caller;
    };
    const auto never = [](std::uint64_t) { return false; };
    struct Case {
        const char* name;
        std::function<bool(std::uint64_t)> seekThrows;
        std::function<void()> run;
        bool outputFails;
    };
    int pieces = 0;
    // The output fails at its second piece: the rows of the first segment, or of the JSON's.
    const auto out = [&](std::string_view) {
        if (++pieces == 2) throw OutputFailed();
    };
    const std::vector<Case> cases = {
        {.name = "the load's second half",
         .seekThrows = onAThread,
         .run = [&] { LoadItems(dir.ws(), "b.db", 2); },
         .outputFails = false},
        {.name = "a CSV export's later segment",
         .seekThrows = onAThread,
         .run = [&] { ExportBase(dir.ws(), "b.db", ExportFormat::Csv, [](std::string_view) {}); },
         .outputFails = false},
        {.name = "a JSON export's later segment",
         .seekThrows = onAThread,
         .run = [&] { ExportBase(dir.ws(), "b.db", ExportFormat::Json, [](std::string_view) {}); },
         .outputFails = false},
        {.name = "a CSV export's output",
         .seekThrows = never,
         .run = [&] { ExportBase(dir.ws(), "b.db", ExportFormat::Csv, out); },
         .outputFails = true},
        {.name = "a JSON export's output",
         .seekThrows = never,
         .run = [&] { ExportBase(dir.ws(), "b.db", ExportFormat::Json, out); },
         .outputFails = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pieces = 0;
        test::ThrowingFileSystem throwing(c.seekThrows);
        {
            test::FileSystemGuard guard(&throwing);
            if (c.outputFails)
                EXPECT_THROW(c.run(), OutputFailed);
            else
                EXPECT_THROW(c.run(), test::ThrownInARead);
        }
        EXPECT_EQ(throwing.thrown() > 0, !c.outputFails);
        EXPECT_EQ(throwing.stillOpen(), 0u);
    }
}

// A text goes into JSON as UTF-8 with quotes, backslashes and control bytes escaped; in a script
// element "<", ">" and "&" too.
TEST(ExportItems, JsonStringsEscapeWhatJsonAndAScriptElementNeed) {
    struct Case {
        const char* name;
        std::string cp1251;
        bool inScript;
        std::string json;
    };
    const std::vector<Case> cases = {
        {.name = "letters", .cp1251 = cp("кольцо Ёж"), .inScript = false, .json = "\"кольцо Ёж\""},
        {.name = "empty", .cp1251 = "", .inScript = false, .json = "\"\""},
        {.name = "quote and backslash", .cp1251 = "a\"b\\c", .inScript = false, .json = "\"a\\\"b\\\\c\""},
        {.name = "control bytes",
         .cp1251 = std::string("\x01\t\x1a\0", 4),
         .inScript = false,
         .json = "\"\\u0001\\u0009\\u001a\\u0000\""},
        {.name = "markup outside a script", .cp1251 = "<a>&", .inScript = false, .json = "\"<a>&\""},
        {.name = "markup in a script",
         .cp1251 = "</script><!--&",
         .inScript = true,
         .json = "\"\\u003c/script\\u003e\\u003c!--\\u0026\""},
        {.name = "the byte without a character",
         .cp1251 = "\x98",
         .inScript = false,
         .json = "\"\xEF\xBF\xBD\""},
        {.name = "escapes between letters",
         .cp1251 = cp("щит") + "\"" + cp("ё") + "\n",
         .inScript = false,
         .json = "\"щит\\\"ё\\u000a\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jsonString(c.cp1251, c.inScript), c.json);
        std::string appended = "[";
        appendJsonString(appended, c.cp1251, c.inScript);
        EXPECT_EQ(appended, "[" + c.json);
    }
}

TEST(ExportItems, JsonHasTheKeysOfTheLinesTheRecordHas) {
    TempDir dir;
    dir.write("b.db", crlf(test::cat({rec(kRing), rec(kCloak)})));
    const LoadedItems loaded = LoadItems(dir.ws(), "b.db");
    const std::string json = exported(loaded.items, ExportFormat::Json);
    EXPECT_EQ(json,
              "[\n"
              "{\"index\":1,\"name\":\"ring silver кольцо\",\"kind\":\"броня\",\"wear\":[\"одеть на палец\"],"
              "\"properties\":[],\"weight\":1,\"price\":250,\"level_min\":12,\"level_max\":20,"
              "\"changes\":[{\"param\":\"хитролл\",\"value\":2},{\"param\":\"хитролл\",\"value\":1}],"
              "\"comments\":[\"(сказал \\\"беречь\\\", а не продавать)\"]},\n"
              "{\"index\":2,\"name\":\"cloak плащ\",\"rent\":null,"
              "\"changes\":[{\"param\":\"affected_by\",\"value\":\"скрытность\"},"
              "{\"param\":\"армор класс\",\"value\":-3}],\"other\":[\"строка, с запятой\"]}\n"
              "]\n");
    EXPECT_EQ(exported({}, ExportFormat::Json), "[]\n");
}

TEST(ExportItems, CsvReadsBackToTheSameValues) {
    TempDir dir;
    dir.write("b.db", crlf(test::cat({rec(kRing), rec(kCloak)})));
    const std::string csv = exported(LoadItems(dir.ws(), "b.db").items, ExportFormat::Csv);
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    const auto rows = readCsv(std::string_view(csv).substr(3));
    ASSERT_EQ(rows.size(), 3u);
    std::map<std::string, std::string> ring, cloak;
    for (std::size_t i = 0; i < rows[0].size(); ++i) {
        ASSERT_EQ(rows[1].size(), rows[0].size());
        ASSERT_EQ(rows[2].size(), rows[0].size());
        ring[rows[0][i]] = rows[1][i];
        cloak[rows[0][i]] = rows[2][i];
    }
    EXPECT_EQ(ring["name"], "ring silver кольцо");
    EXPECT_EQ(ring["level_min"], "12");
    EXPECT_EQ(ring["level_max"], "20");
    // One column per changed parameter, summed.
    EXPECT_EQ(ring["хитролл"], "3");
    EXPECT_EQ(ring["армор класс"], "");
    EXPECT_EQ(cloak["армор класс"], "-3");
    EXPECT_EQ(cloak["affected_by"], "скрытность");
    // Quotes and commas survive the round trip.
    EXPECT_EQ(ring["comments"], "(сказал \"беречь\", а не продавать)");
    EXPECT_EQ(cloak["other"], "строка, с запятой");
    EXPECT_EQ(cloak["rent"], "");
    EXPECT_EQ(rows[0].front(), "index");
}

// A text cell that a spreadsheet program would run as a formula (or whose TAB or CR would hide one)
// is written led by "'": the program then shows the text. Numbers stay numbers, a negative one too;
// the header's parameter names are texts like any other.
TEST(ExportItems, CsvTextsThatReadAsFormulasAreLedByAnApostrophe) {
    struct Case {
        const char* name;
        std::string text;  // the item's name, Windows-1251
        std::string field; // the field read back
        std::string raw;   // the field as the file holds it
    };
    const std::vector<Case> cases = {
        {"an equals sign", "=HYPERLINK(\"http://x\",\"1\")", "'=HYPERLINK(\"http://x\",\"1\")",
         "\"'=HYPERLINK(\"\"http://x\"\",\"\"1\"\")\""},
        {"a plus", "+7 ring", "'+7 ring", "'+7 ring"},
        {"a minus", "-2+3", "'-2+3", "'-2+3"},
        {"an at sign", "@SUM(A1:A9)", "'@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"a TAB", "\t=1+1", "'\t=1+1", "'\t=1+1"},
        {"a CR", "\r=1+1", "'\r=1+1", "\"'\r=1+1\""},
        {"a comma after the sign", "=1,2", "'=1,2", "\"'=1,2\""},
        {"a sign inside", "ring =1", "ring =1", "ring =1"},
        {"Cyrillic", cp("кольцо"), "кольцо", "кольцо"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Item item;
        item.index = 1;
        item.name = c.text;
        item.changes.push_back({cp("=армор"), -3, "-3"});
        item.changes.push_back({"affected_by", std::nullopt, "-x"});
        const std::string csv = exported({item}, ExportFormat::Csv);
        const auto rows = readCsv(std::string_view(csv).substr(3));
        ASSERT_EQ(rows.size(), 2u);
        ASSERT_EQ(rows[1].size(), rows[0].size());
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < rows[0].size(); ++i)
            row[rows[0][i]] = rows[1][i];
        EXPECT_EQ(row["name"], c.field);
        EXPECT_NE(csv.find("\r\n1," + c.raw + ","), std::string::npos) << csv;
        EXPECT_EQ(row["index"], "1");
        // The number of a parameter's change stays a number; its name in the header and a text
        // value are texts.
        EXPECT_EQ(row["'=армор"], "-3");
        EXPECT_EQ(row["affected_by"], "'-x");
    }
}

TEST(ExportItems, PageSizesAsThePageAndTheExportSayThem) {
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "0 байт"},
        {1023, "1023 байт"},
        {1024, "1 КБ"},
        {1536, "1,5 КБ"},
        {std::uint64_t{1} << 20, "1 МБ"},
        {std::uint64_t{123} << 20 | std::uint64_t{300} << 10, "123,3 МБ"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(cp1251ToUtf8(pageSizeText(bytes)), text) << bytes;
    EXPECT_EQ(cp1251ToUtf8(pageTooBigText(std::uint64_t{250} << 20)),
              "Страница вышла размером 250 МБ: браузеры не открывают страниц больше 200 МБ. "
              "Выберите часть описаний запросом или сохраните таблицу в CSV.");
}

// ---- The HTML page ----

namespace {

// A record's lines as the page holds them: each line's colour class and its text (UTF-8).
using PageRecord = std::vector<std::pair<std::string, std::string>>;

// The records' lines the page holds: each line is led by the digit of its colour among the
// page's colour names.
std::map<std::string, PageRecord> pageRecords(const std::string& page) {
    const Json colours = *pageData(page, "page").member("colours");
    std::map<std::string, PageRecord> records;
    for (const auto& [index, lines] : pageData(page, "records").members) {
        PageRecord& record = records[index];
        for (const Json& line : lines.items) {
            const auto colour = static_cast<std::size_t>(line.text.at(0) - '0');
            record.emplace_back(colour < colours.items.size() ? colours.items[colour].text : "?",
                                line.text.substr(1));
        }
    }
    return records;
}

// Every occurrence of `open` ... `close`, the text between each.
std::vector<std::string> allBetween(const std::string& text, std::string_view open, std::string_view close) {
    std::vector<std::string> found;
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const std::size_t start = at + open.size();
        found.push_back(text.substr(start, text.find(close, start) - start));
    }
    return found;
}

// The record numbers of the page's rows, in the page's order.
std::vector<std::string> pageRows(const std::string& page) {
    std::vector<std::string> rows;
    for (const auto& row : readPageTable(page).rows)
        rows.push_back(row.at(0).text);
    return rows;
}

// The header row of the items' CSV.
std::vector<std::string> csvHeader(const std::vector<Item>& items) {
    const std::string csv = exported(items, ExportFormat::Csv);
    return readCsv(std::string_view(csv).substr(3)).at(0);
}

std::string page(const TempDir& dir, const std::vector<Item>& items) {
    std::string out;
    ExportItems(dir.ws(), "b.db", items, ExportFormat::Html,
                [&](std::string_view piece) { out.append(piece); });
    return out;
}

const std::vector<std::string> kHostile =
    cps({"Предмет '<script>alert(1)</script>'", "Это артефакт!", "ИзменЯет <b>ловкость</b> на 1.",
         "</script><!-- \"quotes\" & 'apostrophes' \\ end"});

} // namespace

TEST(ExportItems, FormatNames) {
    const std::vector<std::pair<std::string, std::optional<ExportFormat>>> cases = {
        {"json", ExportFormat::Json}, {"csv", ExportFormat::Csv}, {"html", ExportFormat::Html},
        {"HTML", std::nullopt},       {"htm", std::nullopt},      {"", std::nullopt}};
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        ExportFormat format = ExportFormat::Csv;
        const bool known = exportFormatFromName(name, format);
        EXPECT_EQ(known, expected.has_value());
        if (expected) {
            EXPECT_EQ(format, *expected);
        }
    }
}

TEST(ExportItems, HtmlPageHasTheCsvColumnsAndTheRowsInTheItemsOrder) {
    TempDir dir;
    dir.write("b.db", crlf(test::cat({rec(kRing), rec(kCloak)})));
    const LoadedItems loaded = LoadItems(dir.ws(), "b.db");
    ASSERT_EQ(loaded.items.size(), 2u);
    // The rows as the window shows them, sorted the other way round.
    const std::string html = page(dir, {loaded.items[1], loaded.items[0]});

    EXPECT_EQ(html.substr(0, 16), "<!DOCTYPE html>\n");
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("<title>Таблица предметов</title>"), std::string::npos);
    // Nothing is fetched from anywhere: no address, no linked file.
    for (const char* outside : {"http:", "https:", "src=", "href=", "url(", "@import"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;

    // The CSV's columns, in the CSV's order.
    const std::vector<std::string> keys = csvHeader({loaded.items[1], loaded.items[0]});
    ASSERT_EQ(keys.size(), 32u);
    const zd::test::PageTable table = readPageTable(html);
    EXPECT_EQ(table.columns, keys);
    EXPECT_NE(html.find("data-key=\"level_min\">Уровень от</th>"), std::string::npos);
    EXPECT_EQ(pageRows(html), std::vector<std::string>({"2", "1"}));

    const auto ring = table.rowOf("1");
    const auto cloak = table.rowOf("2");
    ASSERT_EQ(ring.size(), keys.size());
    ASSERT_EQ(cloak.size(), keys.size());
    std::map<std::string, PageCell> r, c;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        r[keys[i]] = ring[i];
        c[keys[i]] = cloak[i];
    }
    EXPECT_EQ(r["index"], PageCell({true, "1"}));
    EXPECT_EQ(r["name"], PageCell({false, "ring silver кольцо"}));
    EXPECT_EQ(r["level_min"], PageCell({true, "12"}));
    EXPECT_EQ(r["level_max"], PageCell({true, "20"}));
    // One column per changed parameter, summed; a number the record lacks is an empty cell.
    EXPECT_EQ(r["хитролл"], PageCell({true, "3"}));
    EXPECT_EQ(r["армор класс"], PageCell());
    EXPECT_EQ(c["армор класс"], PageCell({true, "-3"}));
    EXPECT_EQ(c["affected_by"], PageCell({false, "скрытность"}));
    EXPECT_EQ(c["rent"], PageCell());
    EXPECT_EQ(r["comments"], PageCell({false, "(сказал \"беречь\", а не продавать)"}));
    // The page says its size, the size of what was written (a small page in kilobytes).
    const std::string size = pageData(html, "end").member("size")->text;
    char kilobytes[32];
    std::snprintf(kilobytes, sizeof kilobytes, "%.1f", static_cast<double>(html.size()) / 1024);
    std::string expected = std::string("Размер страницы: ") + kilobytes + " КБ";
    expected.replace(expected.find('.'), 1, ",");
    EXPECT_EQ(size, expected);
    EXPECT_EQ(pageData(html, "end").member("warning"), nullptr);
}

TEST(ExportItems, HtmlPageShowsEveryRecordTextAsText) {
    TempDir dir;
    dir.write("b.db", crlf(rec(kHostile)));
    const std::string html = page(dir, LoadItems(dir.ws(), "b.db").items);
    // The page's own five scripts (rows, columns, the program, records, size) and nothing else:
    // no record text opens or closes one.
    EXPECT_EQ(allBetween(html, "<script", ">").size(), 5u);
    EXPECT_EQ(allBetween(html, "</script", ">").size(), 5u);
    EXPECT_EQ(html.find("<!--"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    const std::vector<std::string> keys = csvHeader(LoadItems(dir.ws(), "b.db").items);
    const auto row = readPageTable(html).rowOf("1");
    ASSERT_EQ(row.size(), keys.size());
    auto cell = [&](std::string_view key) {
        return row[static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin())].text;
    };
    EXPECT_EQ(cell("name"), "<script>alert(1)</script>");
    EXPECT_EQ(cell("<b>ловкость</b>"), "1");
    EXPECT_EQ(cell("artefact"), "да");
    // The lines come back whole from the page's data.
    const auto records = pageRecords(html);
    ASSERT_EQ(records.count("1"), 1u);
    EXPECT_EQ(records.at("1"), PageRecord({{"red", "Предмет '<script>alert(1)</script>'"},
                                           {"fuchsia", "Это артефакт!"},
                                           {"lime", "ИзменЯет <b>ловкость</b> на 1."},
                                           {"white", "</script><!-- \"quotes\" & 'apostrophes' \\ end"}}));
}

TEST(ExportItems, HtmlRecordLinesAreTheExportedItemsOwnColouredAsThePaneColoursThem) {
    const PageRecord ring = {{"red", "Предмет 'ring silver кольцо'"},
                             {"white", " это броня, эту вещь можно одеть на палец."},
                             {"white", "Особые свойства: нет"},
                             {"white", "Вес: 1, стоимость: 250, уровень: 12-20."},
                             {"lime", "ИзменЯет хитролл на 2."},
                             {"lime", "ИзменЯет хитролл на 1."},
                             {"blue", "(сказал \"беречь\", а не продавать)"}};
    const PageRecord cloak = {{"red", "Предмет 'cloak плащ'"},
                              {"white", "Вы не сможете хранить эту вещь."},
                              {"yellow", "ИзменЯет affected_by на скрытность."},
                              {"lime", "ИзменЯет армор класс на -3."},
                              {"white", "строка, с запятой"}};
    // An empty record between the two keeps its number: the cloak is record 3.
    const std::string base = crlf(test::cat({rec(kRing), {"<<--VORN-->>"}, rec(kCloak)}));
    struct Case {
        const char* name;
        std::vector<std::size_t> exported; // of the loaded items
        std::string baseAfterLoading;      // the base when the page is written
        std::map<std::string, PageRecord> records;
    };
    const std::vector<Case> cases = {
        {"every item", {0, 1}, base, {{"1", ring}, {"3", cloak}}},
        {"the rows a filter left", {1}, base, {{"3", cloak}}},
        {"no row", {}, base, {}},
        {"the ring's record replaced since loading",
         {0, 1},
         crlf(test::cat({rec(cps({"Предмет 'amulet амулет'"})), {"<<--VORN-->>"}, rec(kCloak)})),
         {{"3", cloak}}},
        {"the base emptied since loading", {0, 1}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("b.db", base);
        const LoadedItems loaded = LoadItems(dir.ws(), "b.db");
        ASSERT_EQ(loaded.items.size(), 2u);
        std::vector<Item> items;
        for (std::size_t i : c.exported)
            items.push_back(loaded.items[i]);
        dir.write("b.db", c.baseAfterLoading);
        EXPECT_EQ(pageRecords(page(dir, items)), c.records);
    }
    // Without the base the page has the table and no lines.
    TempDir dir;
    dir.write("b.db", base);
    const std::vector<Item> items = LoadItems(dir.ws(), "b.db").items;
    const std::string html = exported(items, ExportFormat::Html);
    EXPECT_EQ(pageRows(html), std::vector<std::string>({"1", "3"}));
    EXPECT_EQ(pageRecords(html), (std::map<std::string, PageRecord>{}));
}

// Every cell of a few thousand items of every shape comes back from the page's data as the CSV's
// row has it: a number as a number, a text as a text, exactly, across blocks, past the texts a
// page shares, and for the rows a choice took as for all.
TEST(ExportItems, HtmlPageHoldsEveryCellExactly) {
    const std::vector<Item> all = test::variedItems(9000);
    std::vector<Item> chosen;
    for (std::size_t i = 0; i < all.size(); i += 3)
        chosen.push_back(all[i]);
    struct Case {
        const char* name;
        const std::vector<Item>& items;
        std::size_t shared; // the shared texts the page holds
    };
    const std::vector<Case> cases = {{"every item", all, kPageSharedTexts}, {"every third", chosen, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = exported(c.items, ExportFormat::Html);
        const zd::test::PageTable table = readPageTable(html);
        // The parameters' columns, in the order the rows first change them.
        std::vector<std::string> params;
        for (const Item& item : c.items)
            for (const auto& change : item.changes)
                if (std::find(params.begin(), params.end(), change.param) == params.end())
                    params.push_back(change.param);
        std::vector<std::string> columns(kExportColumns.begin(), kExportColumns.end());
        for (const auto& p : params)
            columns.push_back(cp1251ToUtf8(p));
        ASSERT_EQ(table.columns, columns);
        ASSERT_EQ(table.rows.size(), c.items.size());
        std::vector<std::uint64_t> longest(columns.size(), 0);
        std::size_t wrong = 0;
        for (std::size_t r = 0; r < c.items.size(); ++r) {
            const ExportRow fields = exportRow(c.items[r], params);
            for (std::size_t col = 0; col < columns.size(); ++col) {
                const ExportField& f = fields[col];
                PageCell expected;
                if (col == kArtefactColumn && !f.text.empty())
                    expected = {false, "да"};
                else if (!f.text.empty())
                    expected = {f.number, cp1251ToUtf8(f.text)};
                const std::size_t letters = col == kArtefactColumn && !f.text.empty() ? 2 : f.text.size();
                longest[col] = std::max<std::uint64_t>(longest[col], letters);
                if (table.rows[r][col] == expected || ++wrong > 10) continue;
                ADD_FAILURE() << "row " << r << ", " << columns[col] << ": "
                              << (expected.number ? "number " : "") << expected.text << " read as "
                              << (table.rows[r][col].number ? "number " : "") << table.rows[r][col].text;
            }
        }
        EXPECT_EQ(wrong, 0u);
        // Each column as wide as its longest text, as the page says it.
        EXPECT_EQ(table.longest, longest);
        std::size_t shared = 0;
        for (const Json& block : pageData(html, "rows").items)
            shared += block.items.at(1).items.size();
        if (c.shared) {
            EXPECT_EQ(shared, c.shared);
        } else {
            EXPECT_GT(shared, 0u);
            EXPECT_LT(shared, kPageSharedTexts);
        }
        EXPECT_EQ(html.find("<!--"), std::string::npos);
        EXPECT_EQ(html.find("<b>"), std::string::npos);
    }
}

// A spoilt page (a letter that is no digit, a code cut short, a block's count short of its cells,
// a shared text missing) is told apart from the page as written: the reader above decodes the
// codes, not merely parses them.
TEST(ExportItems, HtmlPageReaderRefusesSpoiltCodes) {
    const std::string html = exported(test::variedItems(5), ExportFormat::Html);
    EXPECT_EQ(readPageTable(html).rows.size(), 5u);
    // The record numbers' codes: the first column of the only block, after its shared texts.
    const std::size_t block = html.find("id=\"rows\">[\n[5,[\"");
    ASSERT_NE(block, std::string::npos);
    const std::size_t codes = html.find("],\"", block) + 3;
    const std::size_t codesEnd = html.find('"', codes);
    const std::size_t firstShared = html.find("[\"", block) + 1;
    const std::vector<std::tuple<const char*, std::size_t, std::size_t, std::string>> spoilt = {
        {"a letter that is no digit", codes, 0, "&"},
        {"a code cut short", codesEnd, 0, "~"},
        {"a count short of the cells", block + 13, 1, "4"},
        {"a shared text missing", firstShared, html.find('"', firstShared + 1) + 2 - firstShared, ""},
    };
    for (const auto& [name, at, length, letters] : spoilt) {
        SCOPED_TRACE(name);
        std::string bad = html;
        bad.replace(at, length, letters);
        ASSERT_NE(bad, html);
        EXPECT_THROW(readPageTable(bad), zd::test::PageDataError);
    }
}

// Versions kept beside the base: beside each field that differs its range, "<key>_min" and
// "<key>_max" (after the changes for a changed parameter; the columns after the field's or the
// parameter's in a CSV), and their number, "versions"; the page shows a range as its text and the
// number in a column "Версий". An item without versions is written as without the store, and
// the stream's export writes what the loaded table's writes.
TEST(ExportBase, VersionsGiveTheirRangesAndTheirNumber) {
    TempDir dir;
    std::vector<std::string> better = test::kHelm;
    better[3] = cp("Вес: 7, стоимость: 150, уровень: 5.");
    better[4] = cp("ИзменЯет здоровье на 14.");
    better.push_back(cp("ИзменЯет хитролл на 1."));
    dir.write("b.db", test::baseOf({test::kHelm, kCloak}));
    auto streamed = [&](ExportFormat format) {
        std::string out;
        ExportBase(dir.ws(), "b.db", format, [&](std::string_view piece) { out.append(piece); });
        return out;
    };
    const std::string plainJson = streamed(ExportFormat::Json);
    const std::string plainCsv = streamed(ExportFormat::Csv);
    dir.write("b.db.versions", test::baseOf({better}));

    const std::string json = streamed(ExportFormat::Json);
    const std::string helm =
        "{\"index\":1,\"name\":\"helm iron шлем железный\",\"kind\":\"броня\",\"wear\":[\"одеть на голову\"],"
        "\"properties\":[],\"weight\":6,\"weight_min\":6,\"weight_max\":7,\"price\":150,\"level_min\":5,"
        "\"level_max\":5,\"durability\":80,\"changes\":[{\"param\":\"здоровье\",\"value\":10}],"
        "\"здоровье_min\":10,\"здоровье_max\":14,\"хитролл_min\":0,\"хитролл_max\":1,\"versions\":1}";
    const std::size_t cloakAt = plainJson.find("{\"index\":2");
    ASSERT_NE(cloakAt, std::string::npos);
    EXPECT_EQ(json, "[\n" + helm + ",\n" + plainJson.substr(cloakAt));

    const std::vector<std::vector<std::string>> csv =
        readCsv(std::string_view(streamed(ExportFormat::Csv)).substr(3));
    ASSERT_EQ(csv.size(), 3u);
    std::vector<std::string> header(kExportColumns.begin(), kExportColumns.end());
    header.insert(std::find(header.begin(), header.end(), "price"), {"weight_min", "weight_max"});
    header.insert(header.end(), {"versions", "здоровье", "здоровье_min", "здоровье_max", "хитролл",
                                 "хитролл_min", "хитролл_max", "affected_by", "армор класс"});
    EXPECT_EQ(csv[0], header);
    std::map<std::string, std::string> h, c;
    for (std::size_t i = 0; i < header.size(); ++i) {
        h[header[i]] = csv[1].at(i);
        c[header[i]] = csv[2].at(i);
    }
    using Cells = std::vector<std::string>;
    auto cells = [&](std::map<std::string, std::string>& row, std::initializer_list<const char*> keys) {
        Cells out;
        for (const char* key : keys)
            out.push_back(row[key]);
        return out;
    };
    EXPECT_EQ(cells(h, {"weight", "weight_min", "weight_max", "versions", "здоровье", "здоровье_min",
                        "здоровье_max", "хитролл", "хитролл_min", "хитролл_max", "армор класс"}),
              (Cells{"6", "6", "7", "1", "10", "10", "14", "", "0", "1", ""}));
    EXPECT_EQ(cells(c, {"weight_min", "weight_max", "versions", "здоровье_min", "хитролл", "affected_by",
                        "армор класс"}),
              (Cells{"", "", "0", "", "", "скрытность", "-3"}));

    const std::string html = streamed(ExportFormat::Html);
    const zd::test::PageTable table = readPageTable(html);
    std::vector<std::string> columns(kExportColumns.begin(), kExportColumns.end());
    columns.insert(columns.end(), {"здоровье", "хитролл", "Версий", "affected_by", "армор класс"});
    EXPECT_EQ(table.columns, columns);
    std::map<std::string, PageCell> ph, pc;
    const auto helmRow = table.rowOf("1"), cloakRow = table.rowOf("2");
    ASSERT_EQ(helmRow.size(), columns.size());
    ASSERT_EQ(cloakRow.size(), columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        ph[columns[i]] = helmRow[i];
        pc[columns[i]] = cloakRow[i];
    }
    EXPECT_EQ(ph["weight"], PageCell({false, "6–7"}));
    EXPECT_EQ(ph["price"], PageCell({true, "150"}));
    EXPECT_EQ(ph["здоровье"], PageCell({false, "10–14"}));
    EXPECT_EQ(ph["хитролл"], PageCell({false, "0–1"}));
    EXPECT_EQ(ph["Версий"], PageCell({true, "1"}));
    EXPECT_EQ(pc["Версий"], PageCell());
    EXPECT_EQ(pc["weight"], PageCell());

    const std::vector<Item> loaded = LoadItems(dir.ws(), "b.db").items;
    for (ExportFormat format : {ExportFormat::Json, ExportFormat::Csv, ExportFormat::Html}) {
        SCOPED_TRACE(static_cast<int>(format));
        std::string table;
        ExportItems(dir.ws(), "b.db", loaded, format, [&](std::string_view piece) { table.append(piece); });
        EXPECT_EQ(streamed(format), table);
    }
    // The store gone, the export is the one without versions, byte for byte.
    std::remove(dir.file("b.db.versions").c_str());
    EXPECT_EQ(streamed(ExportFormat::Json), plainJson);
    EXPECT_EQ(streamed(ExportFormat::Csv), plainCsv);
}
