// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a base as items and writing them as JSON and CSV. The CSV is read back by an RFC 4180
// reader written here, apart from the writer.
#include "core/export/Export.h"
#include "core/export/ExportRow.h"
#include "core/export/HtmlPage.h"
#include "core/items/ItemTable.h"

#include "core/text/Cp1251.h"
#include "support/FailingFileSystem.h"
#include "support/TempDir.h"
#include "support/ThrowingFileSystem.h"

#include <functional>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace zd;
using zd::test::cp;
using zd::test::cps;
using zd::test::crlf;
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
    for (const auto& [name, bytes] :
         std::vector<std::pair<const char*, std::string>>{{"whole", base}, {"marked", marked}}) {
        TempDir dir;
        dir.write("b.db", bytes);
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
        {"the load's second half", onAThread, [&] { LoadItems(dir.ws(), "b.db", 2); }, false},
        {"a CSV export's later segment", onAThread,
         [&] { ExportBase(dir.ws(), "b.db", ExportFormat::Csv, [](std::string_view) {}); }, false},
        {"a JSON export's later segment", onAThread,
         [&] { ExportBase(dir.ws(), "b.db", ExportFormat::Json, [](std::string_view) {}); }, false},
        {"a CSV export's output", never, [&] { ExportBase(dir.ws(), "b.db", ExportFormat::Csv, out); }, true},
        {"a JSON export's output", never, [&] { ExportBase(dir.ws(), "b.db", ExportFormat::Json, out); },
         true},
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
        {"letters", cp("кольцо Ёж"), false, "\"кольцо Ёж\""},
        {"empty", "", false, "\"\""},
        {"quote and backslash", "a\"b\\c", false, "\"a\\\"b\\\\c\""},
        {"control bytes", std::string("\x01\t\x1a\0", 4), false, "\"\\u0001\\u0009\\u001a\\u0000\""},
        {"markup outside a script", "<a>&", false, "\"<a>&\""},
        {"markup in a script", "</script><!--&", true, "\"\\u003c/script\\u003e\\u003c!--\\u0026\""},
        {"the byte without a character", "\x98", false, "\"\xEF\xBF\xBD\""},
        {"escapes between letters", cp("щит") + "\"" + cp("ё") + "\n", false, "\"щит\\\"ё\\u000a\""},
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

// A JSON value as the page's data holds it: a number keeps its text.
struct Json {
    enum class Kind { Null, Number, String, Array, Object, Bool } kind = Kind::Null;
    std::string text; // a number's or a string's
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    const Json* member(std::string_view key) const {
        for (const auto& [k, v] : members)
            if (k == key) return &v;
        return nullptr;
    }
};

// Reads the JSON the page keeps its data in, by a reader of its own, \u escapes included, so that
// an escape the page writes wrongly shows as a different text.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : m_text(text) {}

    Json read() {
        Json v = value();
        skipBlanks();
        EXPECT_EQ(m_at, m_text.size()) << "after the value: " << m_text.substr(m_at, 40);
        return v;
    }

private:
    Json value() {
        skipBlanks();
        Json v;
        if (m_at >= m_text.size()) {
            ADD_FAILURE() << "no value at the end";
            return v;
        }
        const char c = m_text[m_at];
        if (c == '{') {
            v.kind = Json::Kind::Object;
            ++m_at;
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
            while (m_at < m_text.size() &&
                   std::string_view("-+.eE0123456789").find(m_text[m_at]) != std::string_view::npos)
                v.text += m_text[m_at++];
            if (v.text.empty()) {
                ADD_FAILURE() << "no value at " << m_at << ": " << m_text.substr(m_at, 40);
                m_at = m_text.size();
            }
        }
        return v;
    }
    std::string string() {
        expect('"');
        std::string out;
        while (m_at < m_text.size() && m_text[m_at] != '"') {
            char c = m_text[m_at++];
            if (c != '\\') {
                out += c;
                continue;
            }
            c = m_text[m_at++];
            if (c != 'u') {
                out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
                continue;
            }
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
    void skipBlanks() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n'))
            ++m_at;
    }
    bool take(char c) {
        skipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) {
            ADD_FAILURE() << "expected '" << c << "' at " << m_at << ": " << m_text.substr(m_at, 40);
            m_at = m_text.size();
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

std::string between(const std::string& text, std::string_view open, std::string_view close) {
    const std::size_t start = text.find(open);
    if (start == std::string::npos) return {};
    const std::size_t end = text.find(close, start + open.size());
    return text.substr(start + open.size(), end - start - open.size());
}

Json pageData(const std::string& page, std::string_view id) {
    return JsonReader(between(page, "<script type=\"application/json\" id=\"" + std::string(id) + "\">",
                              "</script>"))
        .read();
}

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

// The page's columns: the data-key of each header it writes, then the parameters' names.
std::vector<std::string> pageColumns(const std::string& page) {
    std::vector<std::string> keys = allBetween(page, "data-key=\"", "\"");
    const Json data = pageData(page, "page");
    for (const Json& p : data.member("params")->items)
        keys.push_back(p.text);
    return keys;
}

// The record numbers of the page's rows, in the page's order.
std::vector<std::string> pageRows(const std::string& page) {
    std::vector<std::string> rows;
    for (const Json& row : pageData(page, "rows").items)
        rows.push_back(row.items.at(1).text);
    return rows;
}

// The cells of the row of record `index`, one per column: "n" for a number and its text.
std::vector<std::pair<std::string, std::string>> rowOf(const std::string& page, std::uint64_t index) {
    const std::size_t columns = pageColumns(page).size();
    // A row: the parameters' cells as an object by column number (0 for none), then the fixed
    // columns, those after the last that is not empty left out.
    for (const Json& row : pageData(page, "rows").items) {
        if (row.items.at(1).text != std::to_string(index)) continue;
        std::vector<std::pair<std::string, std::string>> cells;
        const std::size_t fixed = kExportColumns.size();
        EXPECT_TRUE(row.items[0].kind == Json::Kind::Object || row.items[0].text == "0");
        for (std::size_t c = 0; c < columns; ++c) {
            const Json* v = nullptr;
            if (c < fixed)
                v = c + 1 < row.items.size() ? &row.items[c + 1] : nullptr;
            else
                v = row.items[0].member(std::to_string(c - fixed));
            if (v == nullptr)
                cells.emplace_back("", "");
            else
                cells.emplace_back(v->kind == Json::Kind::Number ? "n" : "", v->text);
        }
        // No cells beyond the columns, and no empty cell at the end.
        EXPECT_LE(row.items.size(), fixed + 1);
        EXPECT_NE(row.items.back().text, "");
        return cells;
    }
    return {};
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
    EXPECT_EQ(pageColumns(html), keys);
    EXPECT_NE(html.find("data-key=\"level_min\">Уровень от</th>"), std::string::npos);
    EXPECT_EQ(pageRows(html), std::vector<std::string>({"2", "1"}));

    const auto ring = rowOf(html, 1);
    const auto cloak = rowOf(html, 2);
    ASSERT_EQ(ring.size(), keys.size());
    ASSERT_EQ(cloak.size(), keys.size());
    std::map<std::string, std::pair<std::string, std::string>> r, c;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        r[keys[i]] = ring[i];
        c[keys[i]] = cloak[i];
    }
    using Cell = std::pair<std::string, std::string>;
    EXPECT_EQ(r["index"], Cell("n", "1"));
    EXPECT_EQ(r["name"], Cell("", "ring silver кольцо"));
    EXPECT_EQ(r["level_min"], Cell("n", "12"));
    EXPECT_EQ(r["level_max"], Cell("n", "20"));
    // One column per changed parameter, summed; a number the record lacks is an empty cell.
    EXPECT_EQ(r["хитролл"], Cell("n", "3"));
    EXPECT_EQ(r["армор класс"], Cell("", ""));
    EXPECT_EQ(c["армор класс"], Cell("n", "-3"));
    EXPECT_EQ(c["affected_by"], Cell("", "скрытность"));
    EXPECT_EQ(c["rent"], Cell("", ""));
    EXPECT_EQ(r["comments"], Cell("", "(сказал \"беречь\", а не продавать)"));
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
    const auto row = rowOf(html, 1);
    ASSERT_EQ(row.size(), keys.size());
    auto cell = [&](std::string_view key) {
        return row[static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin())].second;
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
