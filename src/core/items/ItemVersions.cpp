// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/items/ItemVersions.h"

#include "core/model/Parameters.h"
#include "core/model/Versions.h"
#include "core/storage/Base.h"
#include "core/storage/FileSystem.h"
#include "core/text/Cp1251.h"

#include <algorithm>
#include <memory>

namespace zd {

const FieldRange* rangeOf(const Item& item, std::string_view key, bool parameter) {
    if (!item.versions) return nullptr;
    for (const FieldRange& range : item.versions->ranges)
        if (range.parameter == parameter && range.key == key) return &range;
    return nullptr;
}

std::string rangeText(const FieldRange& range) {
    return std::to_string(range.min) + W("–").str() + std::to_string(range.max);
}

std::int64_t bestOf(const FieldRange& range) {
    return range.parameter && lowerIsBetter(range.key) ? range.min : range.max;
}

std::vector<std::string> rangeLines(const Item& item) {
    std::vector<std::string> lines;
    if (!item.versions) return lines;
    const FieldRange* levelMin = rangeOf(item, "level_min", false);
    const FieldRange* levelMax = rangeOf(item, "level_max", false);
    const bool oneLevel =
        levelMin && levelMax && levelMin->min == levelMax->min && levelMin->max == levelMax->max;
    for (const FieldRange& range : item.versions->ranges) {
        std::string name;
        if (range.parameter)
            name = range.key;
        else if (range.key == "weight")
            name = W("вес").str();
        else if (range.key == "price")
            name = W("цена").str();
        else if (range.key == "level_min")
            name = oneLevel ? W("уровень").str() : W("уровень от").str();
        else if (range.key == "level_max") {
            if (oneLevel) continue;
            name = W("уровень до").str();
        } else if (range.key == "rent")
            name = W("рента").str();
        else if (range.key == "durability")
            name = W("прочность").str();
        else
            name = range.key;
        lines.push_back(name + " " + rangeText(range));
    }
    return lines;
}

std::vector<std::string> versionListing(const Item& item, const std::string& firstLine) {
    std::vector<std::string> lines = {firstLine};
    if (!item.versions) return lines;
    std::string count = W("  версий: ").str() + std::to_string(versionCount(item)) + W(" (№ ").str();
    for (std::size_t v = 0; v < item.versions->items.size(); ++v)
        count += (v ? ", " : "") + std::to_string(item.versions->items[v].index);
    lines.push_back(count + ")");
    for (const std::string& range : rangeLines(item))
        lines.push_back("  " + range);
    return lines;
}

void TiedVersions::giveVersions(Item& item) const {
    const auto found = m_byOffset.find(item.offset);
    if (found == m_byOffset.end() || m_groups[found->second].name != item.name) return;
    giveClaimed(found->second, item);
}

void TiedVersions::giveClaimed(std::size_t g, Item& item) const {
    const Group& group = m_groups[g];
    // A group belongs to one record: the first item given it makes its versions, each later one
    // (the same record read again) shares them.
    std::call_once(*group.once, [&] {
        auto versions = std::make_shared<ItemVersions>();
        versions->items.reserve(group.records.size());
        versions->lines.reserve(group.records.size());
        Record record;
        for (const std::size_t r : group.records) {
            record.clear();
            for (const std::string& line : m_records[r])
                record.add(line);
            versions->items.push_back(parseItem(record, r + 1));
            versions->lines.push_back(std::move(m_records[r]));
        }
        versions->ranges = itemRanges(item, versions->items);
        group.versions = std::move(versions);
    });
    item.versions = group.versions;
}

void TiedVersions::giveVersions(std::vector<Item>& items) const {
    // A few records have versions: each is looked up among the items by where it begins, rather
    // than every item looked up among them.
    for (const auto& [offset, group] : m_byOffset) {
        (void)group;
        const auto at = std::lower_bound(items.begin(), items.end(), offset,
                                         [](const Item& item, std::uint64_t o) { return item.offset < o; });
        if (at != items.end() && at->offset == offset) giveVersions(*at);
    }
}

std::size_t TiedVersions::lineGroup(std::string_view firstLine) const {
    const auto found = m_lines.find(firstLine);
    return found == m_lines.end() ? kNoGroup : found->second;
}

bool TiedVersions::claim(std::size_t group, std::uint64_t offset) {
    if (m_groups[group].tied) return false;
    m_groups[group].tied = true;
    m_byOffset.emplace(offset, group);
    return true;
}

TiedVersions ReadVersionsToTie(const std::string& basePath) {
    TiedVersions store;
    const std::string storePath = versionsPathOf(basePath);
    // Most bases have no store: nothing is read for them.
    if (!fs().exists(storePath)) return store;
    StoredVersions stored = ReadVersions(storePath);
    store.m_readWhole = stored.readWhole;
    store.m_records = std::move(stored.records);
    // The store's first lines, each with its records in the store's order.
    for (std::size_t r = 0; r < store.m_records.size(); ++r) {
        const std::string& first = store.m_records[r][0];
        auto [at, added] = store.m_lines.emplace(first, store.m_groups.size());
        if (added) store.m_groups.emplace_back().name = itemName(first);
        store.m_groups[at->second].records.push_back(r);
    }
    return store;
}

TiedVersions ReadTiedVersions(const std::string& basePath, std::vector<Item>* items,
                              std::vector<std::string>* firstLines) {
    TiedVersions store = ReadVersionsToTie(basePath);
    if (!store.hasLines()) return store;

    // The base's first lines, read up to the last one the store needs: the first record of each
    // first line takes its versions; every other record is passed up to its marker in bulk.
    if (items) items->reserve(store.m_groups.size());
    std::size_t untied = store.m_groups.size();
    RecordReader reader(basePath);
    Record record;
    std::uint64_t index = 0;
    bool wanted = false;
    auto firstOfItsLine = [&](std::string_view first) {
        ++index;
        wanted = false;
        const std::size_t group = store.lineGroup(first);
        if (group != TiedVersions::kNoGroup && store.claim(group, record.offset)) {
            --untied;
            // The record's lines are read only when its item is wanted.
            wanted = items != nullptr;
        }
        // Once every first line has its record the reading ends: the record is taken to end it.
        return wanted || untied == 0;
    };
    while (reader.next(record, firstOfItsLine)) {
        // An empty record (a marker typed twice) is taken whatever the test would say; it counts.
        if (record.empty()) {
            ++index;
            continue;
        }
        if (wanted) {
            Item item = parseItem(record, index);
            store.giveVersions(item);
            if (firstLines) firstLines->emplace_back(record[0]);
            items->push_back(std::move(item));
        }
        if (untied == 0) break;
    }
    return store;
}

VersionedItems LoadVersionedItems(const Workspace& ws, const std::string& baseName) {
    VersionedItems loaded;
    if (!isBaseName(baseName)) return loaded;
    const TiedVersions store = ReadTiedVersions(ws.path(baseName), &loaded.items, &loaded.firstLines);
    loaded.storeReadWhole = store.readWhole();
    return loaded;
}

} // namespace zd
