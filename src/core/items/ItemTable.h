// SPDX-License-Identifier: GPL-3.0-or-later
// The items of a base, loaded by one streaming read.
#pragma once

#include "core/items/Item.h"

#include "core/storage/Workspace.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zd {

struct LoadedItems {
    std::vector<Item> items; // in base order; empty records are left out
    bool readWhole = true;   // false when the base could not be read to its end
    // False when the base's store of versions could not be read to its end: the items have the
    // versions read before the failure.
    bool versionsReadWhole = true;
};

// Reads the base once and parses every record, and gives each item its kept versions
// (ItemVersions.h): a base without a store "<base>.versions" is read as before, the store's
// absence costing one look at the folder. A name that does not name a file of the folder reads as
// no base.
// A base of several megabytes is parsed in two parts at once; `parts` 1 or 2 decides it instead
// (the items are the same either way).
LoadedItems LoadItems(const Workspace& ws, const std::string& baseName, unsigned parts = 0);

class TiedVersions;

// The items of the records that begin in [from, to) of the base at `path` (to 0: up to its end),
// numbered from 1 within the part: a part of a big base, parsed on a core of its own. With
// `versions`, the items whose first line has versions in that store are noted (the load ties
// them to the first record of each first line once the parts are joined).
struct ItemsPart {
    std::vector<Item> items;
    std::vector<std::pair<std::size_t, std::size_t>> withVersions; // place among `items`, group
    std::uint64_t records = 0;
    // readWhole: the part was read without a failure (false too for a file that has no byte
    // positions to go to, UTF-16, which is not read in parts); reachedTo: the reading came to `to`
    // rather than stopping short of it (an end-of-file mark, a failed read).
    bool readWhole = true, reachedTo = false;
};
void loadItemsPart(const std::string& path, std::uint64_t from, std::uint64_t to, ItemsPart& part,
                   const TiedVersions* versions = nullptr);

// The items whose records begin at `offsets` (in base order, as a search gives them): the table
// of a search's records. Offsets that begin no item are passed over.
std::vector<Item> itemsAt(std::vector<Item> items, const std::vector<std::uint64_t>& offsets);

// The lines of record number `index` (from 1, as Item::index counts), read afresh from the base;
// empty when the base no longer has it.
std::vector<std::string> RecordLinesAt(const Workspace& ws, const std::string& baseName, std::uint64_t index);

// The changed parameters that the items change by a number, in the order they first appear:
// one column each in a table or a CSV export. A parameter that only an item's versions change
// comes after the item's own.
std::vector<std::string> changedParameters(const std::vector<Item>& items);

} // namespace zd
