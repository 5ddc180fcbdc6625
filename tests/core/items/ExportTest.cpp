// Loading a base as items and writing them as JSON and CSV. The CSV is read back by an RFC 4180
// reader written here, apart from the writer.
#include "items/ItemTable.h"

#include "storage/Cp1251.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace zd;
using zd::test::crlf;
using zd::test::rec;
using zd::test::TempDir;

namespace {

// Converts a UTF-8 literal to Windows-1251 so test records carry the bytes a base holds; a failed
// conversion adds a test failure naming the input, and whatever utf8ToCp1251 left in out is still
// returned.
std::string cp(const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(utf8ToCp1251(utf8, out)) << utf8;
    return out;
}

// Converts each line in place on the by-value copy and returns it, so a list of literals becomes
// one record's stored lines.
std::vector<std::string> cps(std::vector<std::string> v) {
    for (auto& s : v)
        s = cp(s);
    return v;
}

// Rows of fields: quoted fields may hold commas, doubled quotes and line breaks.
std::vector<std::vector<std::string>> readCsv(std::string_view text) {
    // Starts with one open row. A row is closed only by CRLF outside quotes, so a lone LF or CR,
    // or a CRLF inside quotes, stays in the field.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one: the field text "a""b" yields a"b. A
            // single quote ends the quoted part, and any characters after it still join the same
            // field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            // A quote opens a quoted part wherever it stands, not only at a field's start, and the
            // quote itself is not kept.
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
    // Text ending in CRLF leaves an empty last row and an empty field, and that row is dropped. So
    // "a,b\r\n" gives one row of two fields, and empty text gives no rows. A last line without
    // CRLF keeps its final field.
    if (!rows.back().empty() || !field.empty())
        rows.back().push_back(field);
    else
        rows.pop_back();
    return rows;
}

// Joins the pieces ExportItems hands to the callback, in the order given, into one string.
std::string exported(const std::vector<Item>& items, ExportFormat format) {
    std::string out;
    ExportItems(items, format, [&](std::string_view piece) { out.append(piece); });
    return out;
}

// Two hitroll lines let the JSON list each change and the CSV sum them to 3; the quoted line with
// a comma tests escaping.
const std::vector<std::string> kRing =
    cps({"Предмет 'ring silver кольцо'", " это броня, эту вещь можно одеть на палец.", "Особые свойства: нет",
         "Вес: 1, стоимость: 250, уровень: 12-20.", "ИзменЯет хитролл на 2.", "ИзменЯет хитролл на 1.",
         "(сказал \"беречь\", а не продавать)"});
// Its storage line gives a null rent, and the comma line, matching no known shape, lands in other.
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
    // A name that climbs out of the folder with ".." loads nothing.
    EXPECT_TRUE(LoadItems(dir.ws(), "../b.db").items.empty());
}

TEST(ExportItems, JsonHasTheKeysOfTheLinesTheRecordHas) {
    TempDir dir;
    dir.write("b.db", crlf(test::cat({rec(kRing), rec(kCloak)})));
    const LoadedItems loaded = LoadItems(dir.ws(), "b.db");
    // Text comes out in UTF-8 though stored in Windows-1251. A key appears only for a line the
    // record has, so the cloak has a null rent but no weight, price or level keys.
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
    // The CSV must begin with these three bytes, which are stripped before the reader parses the
    // rest.
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    const auto rows = readCsv(std::string_view(csv).substr(3));
    // One header row and one row per item.
    ASSERT_EQ(rows.size(), 3u);
    std::map<std::string, std::string> ring, cloak;
    // Keys each item's cells by the header's column names, after checking that the row has the
    // header's width.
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
    // A parameter that only another item changes still has its column, left empty for this item.
    EXPECT_EQ(ring["армор класс"], "");
    EXPECT_EQ(cloak["армор класс"], "-3");
    EXPECT_EQ(cloak["affected_by"], "скрытность");
    // Quotes and commas survive the round trip.
    EXPECT_EQ(ring["comments"], "(сказал \"беречь\", а не продавать)");
    EXPECT_EQ(cloak["other"], "строка, с запятой");
    EXPECT_EQ(cloak["rent"], "");
    EXPECT_EQ(rows[0].front(), "index");
}
