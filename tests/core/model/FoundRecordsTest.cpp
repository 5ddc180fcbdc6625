// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RecordLines.h"
#include "support/TempDir.h"

#include "core/model/FoundRecords.h"
#include "core/search/Search.h"
#include "core/storage/Base.h"
#include "core/text/Cp1251.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

using namespace zd;
using zd::test::TempDir;
using V = std::vector<std::vector<std::string>>;

namespace {

// Every record of the base as the search finds it (empty query), kept by FoundRecords.
V findAll(const TempDir& dir, FoundRecords& found, V* seen = nullptr) {
    V out;
    RunSearch(dir.ws(), "b.db", SearchInput{}, [&](const Record& r) {
        found.add(r);
        out.push_back(zd::test::toVector(r));
    });
    if (seen) *seen = out;
    return out;
}

V readAll(FoundRecords& found, std::vector<bool>* ok = nullptr) {
    V out;
    Record r;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const bool read = found.read(i, r);
        if (ok) ok->push_back(read);
        out.push_back(zd::test::toVector(r));
    }
    return out;
}

} // namespace

// LF and CR LF line ends, a lone CR, an empty record, a line longer than 255 bytes and a last
// record without its marker, in Windows-1251 and in UTF-8 (a base an editor converted): each
// record reads back as the search found it, in any order.
TEST(FoundRecords, ReadBackAsFound) {
    const std::string longLine(300, 'x');
    const std::string cp = W("Предмет 'меч'\r\n это оружие.\r\n<<--VORN-->>\r\nB1\nB2 a\rb\n<<--VORN-->>\n"
                             "<<--VORN-->>\r\n")
                               .str() +
                           longLine + "\r\n<<--VORN-->>\r\nD1\r\n";
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "Windows-1251");
        TempDir dir;
        dir.write("b.db", utf8 ? cp1251ToUtf8(cp) : cp);
        FoundRecords found(dir.ws(), "b.db");
        const V expected = findAll(dir, found);
        ASSERT_EQ(expected.size(), 5u);
        EXPECT_EQ(readAll(found), expected);
        Record r;
        EXPECT_TRUE(found.read(4, r));
        EXPECT_EQ(zd::test::toVector(r), expected[4]);
        EXPECT_TRUE(found.read(0, r));
        EXPECT_EQ(zd::test::toVector(r), expected[0]);
    }
}

// Lines counted over the kept records, each followed by one extra line (the pane's separator).
TEST(FoundRecords, FindsTheRecordOfALine) {
    TempDir dir;
    dir.write("b.db", "A1\r\nA2\r\n<<--VORN-->>\r\n<<--VORN-->>\r\nC1\r\n<<--VORN-->>\r\n");
    FoundRecords found(dir.ws(), "b.db");
    findAll(dir, found);
    ASSERT_EQ(found.size(), 3u);
    // A1 A2 sep | sep | C1 sep
    const std::vector<std::pair<std::size_t, std::uint64_t>> expected = {{0, 0}, {0, 1}, {0, 2},
                                                                         {1, 0}, {2, 0}, {2, 1}};
    for (std::uint64_t line = 0; line < expected.size(); ++line) {
        const FoundRecords::Place place = found.find(line, 1);
        EXPECT_EQ(place.record, expected[line].first) << line;
        EXPECT_EQ(place.line, expected[line].second) << line;
    }
}

// A rewrite puts a new base in place of the old one by a rename, and an append goes behind the
// records: the records kept read back as found. Bytes changed in place never read as other text:
// the record reads back as found (from what was read before) or not at all.
TEST(FoundRecords, RewritesAndAppendsLeaveThemAndChangesInPlaceAreSeen) {
    TempDir dir;
    // Enough records before the last one that reading it goes to the disk again.
    std::string base;
    for (int i = 0; i < 40000; ++i)
        base += "filler record number " + std::to_string(i) + " with some text\r\n<<--VORN-->>\r\n";
    base += "B1 long line\r\nB2\r\n<<--VORN-->>\r\n";
    dir.write("b.db", base);
    FoundRecords found(dir.ws(), "b.db");
    const V expected = findAll(dir, found);
    ASSERT_EQ(expected.size(), 40001u);

    dir.write("scratch", "Z\r\n<<--VORN-->>\r\n");
    ASSERT_EQ(std::rename(dir.file("scratch").c_str(), dir.file("b.db").c_str()), 0);
    EXPECT_EQ(readAll(found), expected);

    dir.write("b.db", base);
    FoundRecords inPlace(dir.ws(), "b.db");
    const V again = findAll(dir, inPlace);
    std::ofstream(dir.file("b.db"), std::ios::app | std::ios::binary) << "C1\r\n<<--VORN-->>\r\n";
    EXPECT_EQ(readAll(inPlace), again);
    {
        // Another program writes over the last record's text, the same length.
        std::fstream f(dir.file("b.db"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(base.find("long")));
        f << "LONG";
    }
    Record r;
    EXPECT_TRUE(inPlace.read(0, r));
    EXPECT_EQ(zd::test::toVector(r), again[0]);
    EXPECT_FALSE(inPlace.read(40000, r));
    EXPECT_EQ(r.size(), 0u);
}

// What is kept grows with the records, not with their text: here a twentieth of the text.
TEST(FoundRecords, KeepsAFewBytesPerRecord) {
    TempDir dir;
    std::string base;
    constexpr std::size_t kRecords = 20000;
    for (std::size_t i = 0; i < kRecords; ++i)
        base += std::string(200, 'a') + "\r\n" + std::string(200, 'b') + "\r\n<<--VORN-->>\r\n";
    dir.write("b.db", base);
    FoundRecords found(dir.ws(), "b.db");
    findAll(dir, found);
    ASSERT_EQ(found.size(), kRecords);
    EXPECT_LE(found.keptBytes(), base.size() / 10);
    Record r;
    EXPECT_TRUE(found.read(kRecords - 1, r));
    EXPECT_EQ(r.size(), 2u);
    found.forget();
    EXPECT_EQ(found.size(), 0u);
}
