// SPDX-License-Identifier: GPL-3.0-or-later
// The versions kept beside a base as the item table and the `versions` listing read them: the
// record each belongs to, their numbers, the table's cells of a field that differs, and a store
// that is missing, cut short or unreadable.
#include "core/items/ItemVersions.h"

#include "core/items/ItemColumns.h"
#include "core/items/ItemTable.h"
#include "core/model/Versions.h"
#include "core/text/Cp1251.h"
#include "support/FailingFileSystem.h"
#include "support/Identifications.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::cat;
using test::cp;
using test::cps;
using test::crlf;
using test::rec;

std::vector<std::string> with(std::vector<std::string> lines, std::size_t at, const std::string& utf8) {
    lines[at] = cp(utf8);
    return lines;
}

// The ring of the base changes hitroll by 2 and weighs 1; identified again, it said otherwise.
const std::vector<std::string> kRingHit4 = with(test::kRing, 4, "ИзменЯет хитролл на 4.");
const std::vector<std::string> kRingHeavy =
    cat({with(with(test::kRing, 3, "Вес: 3, стоимость: 250, уровень: 12."), 4, "ИзменЯет хитролл на 3."),
         cps({"ИзменЯет армор класс на -5."})});
const std::vector<std::string> kHelmBetter = with(test::kHelm, 4, "ИзменЯет здоровье на 14.");
// The same first line again further on: a copy the duplicate removal has not taken away yet.
const std::vector<std::string> kRingCopy = with(test::kRing, 4, "ИзменЯет хитролл на 9.");
// A version of an item the base does not have (its record was removed by hand).
const std::vector<std::string> kStone = cps({"Предмет 'stone камень'", "просто камень"});

// The numbers of the item's versions, in order.
std::vector<std::uint64_t> numbersOf(const Item& item) {
    std::vector<std::uint64_t> numbers;
    if (item.versions)
        for (const Item& version : item.versions->items)
            numbers.push_back(version.index);
    return numbers;
}

std::string rangesOf(const Item& item) {
    std::string out;
    for (const std::string& line : rangeLines(item))
        out += (out.empty() ? "" : "; ") + cp1251ToUtf8(line);
    return out;
}

// The base: the ring, the helm, the ring's copy, the mail. The store: an empty record (a marker
// typed twice), then versions of the ring, of the stone, of the ring again and of the helm.
struct Folder {
    test::TempDir dir;
    Folder() {
        dir.write("items.db", test::baseOf({test::kRing, test::kHelm, kRingCopy, test::kMail}));
        dir.write(
            "items.db.versions",
            crlf(cat({{"<<--VORN-->>"}, rec(kRingHit4), rec(kStone), rec(kRingHeavy), rec(kHelmBetter)})));
    }
    std::string store() const { return dir.file("items.db.versions"); }
};

TEST(ItemVersions, EachVersionGoesToTheFirstRecordOfItsFirstLine) {
    Folder f;
    // Loaded in one reading and in two halves at once (the second half holds the copy and the mail).
    for (const unsigned parts : {1u, 2u}) {
        SCOPED_TRACE(parts);
        const LoadedItems loaded = LoadItems(f.dir.ws(), "items.db", parts);
        EXPECT_TRUE(loaded.readWhole);
        EXPECT_TRUE(loaded.versionsReadWhole);
        ASSERT_EQ(loaded.items.size(), 4u);
        const Item &ring = loaded.items[0], &helm = loaded.items[1];
        EXPECT_EQ(numbersOf(ring), (std::vector<std::uint64_t>{1, 3}));
        EXPECT_EQ(numbersOf(helm), (std::vector<std::uint64_t>{4}));
        EXPECT_EQ(numbersOf(loaded.items[2]), std::vector<std::uint64_t>{});
        EXPECT_EQ(numbersOf(loaded.items[3]), std::vector<std::uint64_t>{});
        EXPECT_EQ(versionCount(ring), 2u);
        EXPECT_EQ(versionCount(loaded.items[3]), 0u);

        // A version is parsed as a record is, and keeps its lines as stored.
        ASSERT_TRUE(ring.versions);
        EXPECT_EQ(ring.versions->items[0].changeOf(cp("хитролл")), 4);
        EXPECT_EQ(ring.versions->items[1].weight, 3);
        EXPECT_EQ(ring.versions->lines, (std::vector<std::vector<std::string>>{kRingHit4, kRingHeavy}));
        EXPECT_EQ(rangesOf(ring), "вес 1–3; хитролл 2–4; армор класс -5–0");
        EXPECT_EQ(rangesOf(helm), "здоровье 10–14");

        // A version's number is its place among the store's records as the store's reader gives
        // them, the number a deletion of a version goes by.
        const StoredVersions stored = ReadVersions(f.store());
        for (const Item& item : {ring, helm})
            for (std::size_t v = 0; v < item.versions->items.size(); ++v)
                EXPECT_EQ(stored.records[item.versions->items[v].index - 1], item.versions->lines[v]);
    }

    // The listing's reading: only the items with versions, numbered as in the base, their first
    // lines as stored.
    const VersionedItems versioned = LoadVersionedItems(f.dir.ws(), "items.db");
    EXPECT_TRUE(versioned.storeReadWhole);
    ASSERT_EQ(versioned.items.size(), 2u);
    EXPECT_EQ(versioned.items[0].index, 1u);
    EXPECT_EQ(versioned.items[1].index, 2u);
    EXPECT_EQ(numbersOf(versioned.items[0]), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(versioned.firstLines, (std::vector<std::string>{test::kRing[0], test::kHelm[0]}));
    EXPECT_EQ(cp1251ToUtf8(versionListing(versioned.items[0], versioned.firstLines[0])[1]),
              "  версий: 2 (№ 1, 3)");
}

// A base big enough to be parsed in two halves at once gives every item the versions a reading
// from the start gives: the first record of a first line takes them, in whichever half its copy
// stands; an end-of-file mark in the first half hides the second half's records and their
// versions from both readings.
TEST(ItemVersions, TwoHalvesGiveTheVersionsOfOneReading) {
    auto helm = [](std::size_t n) {
        std::vector<std::string> lines = test::kHelm;
        lines[0] = cp("Предмет 'helm " + std::to_string(n) + "'");
        return lines;
    };
    std::vector<std::vector<std::string>> records;
    for (std::size_t n = 0; n < 3000; ++n)
        records.push_back(helm(n));
    // Copies of a record of the first half and of one of the second, at the end.
    records.push_back(with(helm(10), 4, "ИзменЯет здоровье на 99."));
    records.push_back(with(helm(2500), 4, "ИзменЯет здоровье на 99."));
    const std::string plain = test::baseOf(records);
    std::string marked = plain;
    marked.insert(marked.find(cp("Предмет 'helm 1000'")), "\x1a hidden from here\r\n");
    // Versions 1 and 5 of helm 10, 2 of helm 1600, 3 of helm 2500, 4 of the stone.
    const std::string store = test::baseOf({with(helm(10), 4, "ИзменЯет здоровье на 11."),
                                            with(helm(1600), 4, "ИзменЯет здоровье на 12."),
                                            with(helm(2500), 4, "ИзменЯет здоровье на 13."), kStone,
                                            with(helm(10), 4, "ИзменЯет здоровье на 14.")});
    struct Case {
        const char* name;
        const std::string& base;
        std::map<std::size_t, std::vector<std::uint64_t>> versions; // by place among the items
    };
    const std::vector<Case> cases = {
        {"the whole base", plain, {{10, {1, 5}}, {1600, {2}}, {2500, {3}}}},
        {"an end-of-file mark in the first half", marked, {{10, {1, 5}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        dir.write("items.db", c.base);
        dir.write("items.db.versions", store);
        const LoadedItems one = LoadItems(dir.ws(), "items.db", 1);
        const LoadedItems two = LoadItems(dir.ws(), "items.db", 2);
        ASSERT_EQ(two.items.size(), one.items.size());
        for (std::size_t i = 0; i < one.items.size(); ++i) {
            const auto expected = c.versions.count(i) ? c.versions.at(i) : std::vector<std::uint64_t>{};
            ASSERT_EQ(numbersOf(one.items[i]), expected) << i;
            ASSERT_EQ(numbersOf(two.items[i]), expected) << i;
        }
    }
}

// A version belongs to a record whose first line has its bytes exactly: a first line written
// otherwise by hand is another item's, whatever a search's letter case would say.
TEST(ItemVersions, AFirstLineMatchesByItsExactBytes) {
    struct Shape {
        const char* name;
        std::string first;
        bool belongs;
    };
    const std::vector<Shape> shapes = {
        {"the same bytes", test::kRing[0], true},
        {"another letter case", cp("Предмет 'RING silver кольцо серебрЯное'"), false},
        {"the game's capital Я written small", cp("Предмет 'ring silver кольцо серебряное'"), false},
        {"a blank after it", test::kRing[0] + " ", false},
        {"another name", cp("Предмет 'ring gold кольцо золотое'"), false},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        test::TempDir dir;
        std::vector<std::string> version = kRingHit4;
        version[0] = shape.first;
        dir.write("items.db", test::baseOf({test::kRing, test::kHelm}));
        dir.write("items.db.versions", test::baseOf({version}));
        const LoadedItems loaded = LoadItems(dir.ws(), "items.db");
        ASSERT_EQ(loaded.items.size(), 2u);
        EXPECT_EQ(versionCount(loaded.items[0]), shape.belongs ? 1u : 0u);
        EXPECT_EQ(versionCount(loaded.items[1]), 0u);
        EXPECT_EQ(LoadVersionedItems(dir.ws(), "items.db").items.size(), shape.belongs ? 1u : 0u);
    }
}

// Reads of the store that fail after a number of bytes, or at once: a failing medium, a file the
// player may not read (the tests run as root, so chmod cannot do it).
class BrokenStore : public FileSystem {
public:
    BrokenStore(std::string path, long bytes) : m_path(std::move(path)), m_bytes(bytes) {}
    int open(const std::string& path, Open mode) override {
        if (path != m_path || mode != Open::Read) return FileSystem::open(path, mode);
        if (m_bytes < 0) {
            errno = EACCES;
            noteError();
            return -1;
        }
        const int fd = FileSystem::open(path, mode);
        if (fd >= 0) m_left[fd] = m_bytes;
        return fd;
    }
    long read(int fd, char* buf, std::size_t n) override {
        const auto it = m_left.find(fd);
        if (it == m_left.end()) return FileSystem::read(fd, buf, n);
        if (it->second == 0) {
            errno = EIO;
            noteError();
            return -1;
        }
        const long r =
            FileSystem::read(fd, buf, std::min<std::size_t>(n, static_cast<std::size_t>(it->second)));
        if (r > 0) it->second -= r;
        return r;
    }
    bool close(int fd) override {
        m_left.erase(fd);
        return FileSystem::close(fd);
    }

private:
    std::string m_path;
    long m_bytes;
    std::map<int, long> m_left;
};

// The base loads whole whatever became of its store: the versions read before a failure count,
// and the load says that the store was not read to its end.
TEST(ItemVersions, AStoreMissingOrUnreadableLeavesTheBaseLoaded) {
    const std::string firstVersion = crlf(cat({{"<<--VORN-->>"}, rec(kRingHit4)}));
    struct Case {
        const char* name;
        std::function<void(const Folder&)> prepare;
        long readable; // bytes of the store read before its reads fail; -1 it cannot be opened; 0 no failure
        std::vector<std::uint64_t> ring;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"no store", [](const Folder& f) { std::remove(f.store().c_str()); }, 0, {}, true},
        {"an empty store", [](const Folder& f) { f.dir.write("items.db.versions", ""); }, 0, {}, true},
        {"a store whose reading breaks off after its first version",
         [](const Folder&) {},
         static_cast<long>(firstVersion.size()),
         {1},
         false},
        {"a store that cannot be opened", [](const Folder&) {}, -1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        c.prepare(f);
        BrokenStore broken(f.store(), c.readable);
        test::FileSystemGuard guard(c.readable != 0 ? &broken : nullptr);
        const LoadedItems loaded = LoadItems(f.dir.ws(), "items.db");
        EXPECT_TRUE(loaded.readWhole);
        EXPECT_EQ(loaded.versionsReadWhole, c.whole);
        ASSERT_EQ(loaded.items.size(), 4u);
        EXPECT_EQ(numbersOf(loaded.items[0]), c.ring);
        EXPECT_EQ(versionCount(loaded.items[1]), 0u);
        const VersionedItems versioned = LoadVersionedItems(f.dir.ws(), "items.db");
        EXPECT_EQ(versioned.storeReadWhole, c.whole);
        EXPECT_EQ(versioned.items.size(), c.ring.empty() ? 0u : 1u);
    }
}

// The table with versions: their number in a column of its own, a field that differs as its range,
// sorted by its best end; a table without versions has the columns it always had.
TEST(ItemVersions, TheTableShowsRangesAndSortsByTheBestEnd) {
    Folder f;
    // Besides: boots that change hitroll by 3 and armour class by -3, no versions.
    std::vector<std::string> boots = test::kBoots;
    boots.push_back(cp("ИзменЯет хитролл на 3."));
    boots.push_back(cp("ИзменЯет армор класс на -3."));
    f.dir.write("items.db", test::baseOf({test::kRing, test::kHelm, kRingCopy, test::kMail, boots}));
    const std::vector<Item> items = LoadItems(f.dir.ws(), "items.db").items;
    const ItemColumns columns(items);
    auto column = [&](const char* title) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns.title(c) == cp(title)) return c;
        ADD_FAILURE() << title;
        return std::size_t{0};
    };
    auto texts = [&](std::size_t c) {
        std::vector<std::string> out;
        for (const Item& item : items)
            out.push_back(cp1251ToUtf8(columns.cell(item, c).text));
        return out;
    };
    auto names = [&](std::size_t c, bool ascending) {
        std::vector<std::string> out;
        for (std::uint32_t row : columns.order(items, c, ascending))
            out.push_back(cp1251ToUtf8(items[row].name.substr(0, items[row].name.find(' '))));
        return out;
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(cp1251ToUtf8(columns.title(14)), "Версий");
    EXPECT_EQ(texts(column("Версий")), (Texts{"2", "1", "", "", ""}));
    EXPECT_EQ(texts(column("Вес")), (Texts{"1–3", "6", "1", "15", "4"}));
    EXPECT_EQ(texts(column("хитролл")), (Texts{"2–4", "", "9", "", "3"}));
    EXPECT_EQ(texts(column("здоровье")), (Texts{"", "10–14", "", "", ""}));
    EXPECT_EQ(texts(column("Уровень")), (Texts{"12", "5", "12", "8", "3"}));
    // A parameter only a version changes has its column, and its range there.
    EXPECT_EQ(texts(column("армор класс")), (Texts{"-5–0", "", "", "-12", "-3"}));
    // The ring sorts by the best hitroll it rolled, 4, above the boots' 3; by the best armour
    // class, the lowest, -5, below the boots' -3.
    EXPECT_EQ(names(column("хитролл"), false), (Texts{"ring", "ring", "boots", "helm", "mail"}));
    EXPECT_EQ(items[0].index, 1u);
    EXPECT_EQ(columns.order(items, column("хитролл"), false)[1], 0u);
    EXPECT_EQ(names(column("армор класс"), true), (Texts{"mail", "ring", "boots", "helm", "ring"}));
    EXPECT_EQ(columns.order(items, column("армор класс"), true)[1], 0u);
    EXPECT_EQ(names(column("Версий"), false), (Texts{"ring", "helm", "ring", "mail", "boots"}));

    // Without the store: the columns and cells of a table without versions.
    std::remove(f.store().c_str());
    const std::vector<Item> plain = LoadItems(f.dir.ws(), "items.db").items;
    const ItemColumns plainColumns(plain);
    EXPECT_EQ(cp1251ToUtf8(plainColumns.title(14)), "хитролл");
    for (std::size_t c = 0; c < plainColumns.size(); ++c)
        EXPECT_NE(cp1251ToUtf8(plainColumns.title(c)), "Версий");
    EXPECT_EQ(cp1251ToUtf8(plainColumns.cell(plain[0], 4).text), "1");
}

} // namespace
} // namespace zd
