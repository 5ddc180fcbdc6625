// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/items/ItemTable.h"

#include "core/items/ItemVersions.h"
#include "core/scan/OrderedParts.h"
#include "core/storage/Base.h"
#include "core/storage/FileSystem.h"
#include "core/text/Cp1251.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sys/mman.h>
#include <thread>

namespace zd {

namespace {

void adviseHugePages(const void* data, std::size_t bytes) {
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

void loadItemsPart(const std::string& path, std::uint64_t from, std::uint64_t to, ItemsPart& part,
                   const TiedVersions* versions) {
    // The first lines are looked up only when the store has any.
    if (versions && !versions->hasLines()) versions = nullptr;
    RecordReader reader(path);
    if (from > 0) {
        reader.lines().seek(from);
        // A file that has no byte positions to go to (UTF-16) is not read in parts.
        if (reader.lines().consumed() != from) {
            part.readWhole = false;
            return;
        }
    }
    Record record;
    while (reader.next(record)) {
        if (to > 0 && record.offset >= to) {
            part.reachedTo = true;
            break;
        }
        ++part.records;
        if (record.empty()) continue;
        if (versions)
            if (const std::size_t group = versions->lineGroup(record[0]); group != TiedVersions::kNoGroup)
                part.withVersions.emplace_back(part.items.size(), group);
        part.items.push_back(parseItem(record, part.records));
    }
    part.readWhole = !reader.lines().failed();
}

namespace {

// The records of the base at `path`, parsed, each given its versions from `versions` when it is
// the first record of a first line the store has.
LoadedItems loadBase(const std::string& path, unsigned parts, TiedVersions& versions) {
    LoadedItems loaded;
    // The items are counted first (a pass at the speed of a byte search): a vector that grows
    // item by item moves every item it holds at each growth, into fresh memory each time.
    loaded.items.reserve(static_cast<std::size_t>(CountMarkers(path)) + 1);
    // Tens of megabytes written once, item by item: in pages of 2 MB the system maps them with a
    // few hundred faults instead of tens of thousands.
    adviseHugePages(loaded.items.data(), loaded.items.capacity() * sizeof(Item));

    // A big base is parsed in two halves at once, the second from the first record after the
    // middle, on a second core: the parsing, not the reading, is what a load waits for.
    const std::int64_t fileSize = fs().fileSize(path);
    const std::uint64_t size = static_cast<std::uint64_t>(std::max<std::int64_t>(fileSize, 0));
    if (parts == 0)
        parts = size >= (std::uint64_t{8} << 20) && std::thread::hardware_concurrency() > 1 ? 2 : 1;
    const std::uint64_t middle = parts > 1 ? RecordStartNear(path, size / 2) : 0;
    if (middle > 0) {
        ItemsPart first, second;
        const std::size_t capacity = loaded.items.capacity();
        bool firstCameToTheMiddle = false;
        runOrderedParts<ItemsPart>(
            {.parts = 2, .threads = 2, .inHand = 2},
            [&] {
                return [&](std::size_t half, ItemsPart& part, PartTurn& turn) {
                    if (half == 0) {
                        // The first half fills the vector reserved for all the items.
                        part.items = std::move(loaded.items);
                        loadItemsPart(path, 0, middle, part, &versions);
                    } else {
                        part.items.reserve(capacity);
                        adviseHugePages(part.items.data(), part.items.capacity() * sizeof(Item));
                        loadItemsPart(path, middle, 0, part, &versions);
                    }
                    // The versions go to the first record of their first line: the first half
                    // claims its records first, the second half only when the first came to it.
                    // Each half then parses the versions of its own records, the two at once.
                    std::vector<std::pair<std::size_t, std::size_t>> won;
                    if (!turn.inOrder([&] {
                            if (half == 0)
                                firstCameToTheMiddle = part.reachedTo;
                            else if (!firstCameToTheMiddle)
                                return;
                            for (const auto& [at, group] : part.withVersions)
                                if (versions.claim(group, part.items[at].offset)) won.emplace_back(at, group);
                        }))
                        return;
                    for (const auto& [at, group] : won)
                        versions.giveClaimed(group, part.items[at]);
                };
            },
            [&](std::size_t half, ItemsPart& part) {
                (half == 0 ? first : second) = std::move(part);
                return true;
            });
        // The second half counts only if the first came to it: an end-of-file mark in the first
        // half hides the rest of the base, as a reading from the start finds it.
        if (first.reachedTo && second.readWhole) {
            for (Item& item : second.items) {
                item.index += first.records;
                first.items.push_back(std::move(item));
            }
            loaded.items = std::move(first.items);
            loaded.readWhole = first.readWhole && second.readWhole;
            return loaded;
        }
        loaded.items = std::move(first.items);
        loaded.items.clear();
    }
    RecordReader reader(path);
    Record record;
    std::uint64_t index = 0;
    const bool lookUp = versions.hasLines();
    while (reader.next(record)) {
        ++index;
        if (record.empty()) continue;
        loaded.items.push_back(parseItem(record, index));
        // A record the halves read before (the reading in two did not hold) may have its
        // versions already: they are given again, by where it begins.
        if (lookUp)
            if (const std::size_t group = versions.lineGroup(record[0]); group != TiedVersions::kNoGroup) {
                versions.claim(group, loaded.items.back().offset);
                versions.giveVersions(loaded.items.back());
            }
    }
    loaded.readWhole = !reader.lines().failed();
    return loaded;
}

} // namespace

LoadedItems LoadItems(const Workspace& ws, const std::string& baseName, unsigned parts) {
    if (!isBaseName(baseName)) return {};
    const std::string path = ws.path(baseName);
    // The store is read first (when there is one): the reading of the base ties its first lines to
    // the records as it parses them, with no reading of its own.
    TiedVersions versions = ReadVersionsToTie(path);
    LoadedItems loaded = loadBase(path, parts, versions);
    loaded.versionsReadWhole = versions.readWhole();
    return loaded;
}

std::vector<Item> itemsAt(std::vector<Item> items, const std::vector<std::uint64_t>& offsets) {
    std::vector<std::uint64_t> wanted(offsets);
    std::sort(wanted.begin(), wanted.end());
    std::size_t kept = 0, w = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        while (w < wanted.size() && wanted[w] < items[i].offset)
            ++w;
        if (w < wanted.size() && wanted[w] == items[i].offset) {
            if (kept != i) items[kept] = std::move(items[i]);
            ++kept;
        }
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
    items.shrink_to_fit();
    return items;
}

std::vector<std::string> RecordLinesAt(const Workspace& ws, const std::string& baseName,
                                       std::uint64_t index) {
    std::vector<std::string> lines;
    if (!isBaseName(baseName) || index == 0) return lines;
    RecordReader reader(ws.path(baseName));
    Record record;
    for (std::uint64_t i = 1; reader.next(record); ++i) {
        if (i < index) continue;
        for (std::size_t k = 0; k < record.size(); ++k)
            lines.emplace_back(record[k]);
        break;
    }
    return lines;
}

std::vector<std::string> changedParameters(const std::vector<Item>& items) {
    std::vector<std::string> params;
    auto note = [&](const std::string& param) {
        if (std::find(params.begin(), params.end(), param) == params.end()) params.push_back(param);
    };
    for (const auto& item : items) {
        for (const auto& c : item.changes)
            note(c.param);
        // A parameter that only a version changes has its range in the column too.
        if (item.versions)
            for (const FieldRange& range : item.versions->ranges)
                if (range.parameter) note(range.key);
    }
    return params;
}

} // namespace zd
