// SPDX-License-Identifier: GPL-3.0-or-later
// The versions of the items as the item table, the exports, the queries and the `versions`
// listing read them. The store "<base>.versions" (model/Versions.h) holds every later
// identification of a first line that said something else of the item; each stored record belongs
// to the first record of the base with the same first line (the same bytes); a later record of
// that first line (a copy the duplicate removal has not taken away yet) gets none. A stored record whose
// first line no record of the base has belongs to none and is left out here.
//
// A version is numbered by its place in the store, from 1 (the N-th record ReadVersions gives, an
// empty record not counted): the number a player reads in the listing and names to delete one.
#pragma once

#include "core/items/Item.h"
#include "core/items/ItemRanges.h"
#include "core/storage/Workspace.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zd {

struct ItemVersions {
    // Each version parsed, in the store's order; its `index` is its number in the store.
    std::vector<Item> items;
    // Each version's lines as stored, in the same order: the record view shows them.
    std::vector<std::vector<std::string>> lines;
    // The numbers that differ between the record and its versions (itemRanges).
    std::vector<FieldRange> ranges;
};

// The number of versions kept for the item; 0 for none.
inline std::size_t versionCount(const Item& item) {
    return item.versions ? item.versions->items.size() : 0;
}

// The item's range of a field by its export key ("weight", "level_min"), or of a changed
// parameter by the game's name for it; none when the field does not differ.
const FieldRange* rangeOf(const Item& item, std::string_view key, bool parameter);

// "2–4": a range as every table shows it, its ends joined by an en dash (Windows-1251), so that
// it reads apart from a record's own level range "12-20".
std::string rangeText(const FieldRange& range);

// The value a range sorts by: its best end, the lower one for armour class and the saving throws
// (model/Parameters lowerIsBetter), the higher one for every other field.
std::int64_t bestOf(const FieldRange& range);

// The item's ranges as the `versions` listing says them, each "<name> <range>" with the name the
// queries use ("вес 1–3", "хитролл 2–4"); a level range that is the same for the lowest and the
// highest level is said once ("уровень 12–14").
std::vector<std::string> rangeLines(const Item& item);

// The item as the `versions` listing shows it: its first line as stored, then, indented, the
// number of its versions with their numbers ("версий: 2 (№ 1, 3)") and its rangeLines.
std::vector<std::string> versionListing(const Item& item, const std::string& firstLine);

// The versions of a base's store, each first line of the store tied to the first record of the
// base with that first line. Read once, then asked for any number of items, from any thread.
class TiedVersions {
public:
    // No store, or none of its first lines in the base: no item gets versions.
    bool empty() const { return m_byOffset.empty(); }
    // False when the store could not be read to its end: the versions read before stay.
    bool readWhole() const { return m_readWhole; }

    // Gives the item its versions when it is the item of a record they belong to: the record is
    // found by where it begins in the base (Item::offset) and checked by its name, so that a base
    // changed since the store was read gives its items none rather than another record's.
    void giveVersions(Item& item) const;
    // The same for the items of a base, in base order (as a load or a search gives them).
    void giveVersions(std::vector<Item>& items) const;

    // For a reading of the base that goes through every record itself (the table's load): the
    // store's first lines are tied to the records there, in base order, rather than in a reading
    // of its own. lineGroup says whether a first line has versions (kNoGroup when it has none);
    // claim ties them to the record that begins at `offset` when no record has them yet (false
    // when one has), and giveClaimed then gives them to its item. Claims are made one at a time in
    // base order; the claimed versions may be given on several threads at once, while other
    // claims are made (it does not look at where the records begin, which the claims write).
    static constexpr std::size_t kNoGroup = SIZE_MAX;
    bool hasLines() const { return !m_groups.empty(); }
    std::size_t lineGroup(std::string_view firstLine) const;
    bool claim(std::size_t group, std::uint64_t offset);
    void giveClaimed(std::size_t group, Item& item) const;

private:
    friend TiedVersions ReadVersionsToTie(const std::string&);
    friend TiedVersions ReadTiedVersions(const std::string&, std::vector<Item>*, std::vector<std::string>*);

    struct Group {
        std::string name;                 // the item's name read from the first line
        std::vector<std::size_t> records; // the store's records of the first line, in order
        bool tied = false;                // a record of the base has them
        // The versions, parsed once for the record they belong to (a CSV export gives them in
        // each of its two readings), their lines moved out of m_records then.
        std::unique_ptr<std::once_flag> once = std::make_unique<std::once_flag>();
        mutable std::shared_ptr<const ItemVersions> versions;
    };
    // The store's records, as ReadVersions gives them.
    mutable std::vector<std::vector<std::string>> m_records;
    std::vector<Group> m_groups;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> m_lines; // first line: its group
    std::unordered_map<std::uint64_t, std::size_t> m_byOffset; // where a record begins: its group
    bool m_readWhole = true;
};

// Reads the store of the base at `basePath` alone, its first lines not yet tied to records: for a
// reading of the base that ties them itself (TiedVersions::claim). A missing store is not read.
TiedVersions ReadVersionsToTie(const std::string& basePath);

// Reads the store of the base at `basePath` and finds, in one reading of the base's first lines
// (each record's other lines are passed in bulk), the record each of its first lines belongs to.
// A missing store is not read at all, nor the base then. With `items`, the items of those records
// are put there too, in base order, numbered as in the base and given their versions, with their
// first lines as stored in `firstLines`: what the `versions` listing shows, without the rest of the
// base parsed.
TiedVersions ReadTiedVersions(const std::string& basePath, std::vector<Item>* items = nullptr,
                              std::vector<std::string>* firstLines = nullptr);

// The items of the current base that have kept versions, in base order, with their first lines.
struct VersionedItems {
    std::vector<Item> items;
    std::vector<std::string> firstLines;
    bool storeReadWhole = true;
};
VersionedItems LoadVersionedItems(const Workspace& ws, const std::string& baseName);

} // namespace zd
