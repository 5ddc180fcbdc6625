// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/items/ItemRanges.h"

#include <algorithm>
#include <optional>

namespace zd {

namespace {

// Adds the range of `value` over the identifications when it is not one number.
template <class Value>
void addRange(std::vector<FieldRange>& ranges, const char* key, const Item& record,
              const std::vector<Item>& versions, Value value) {
    // lo and hi stay empty until an identification has the value, so one that lacks it takes no
    // part.
    std::optional<std::int64_t> lo, hi;
    auto see = [&](const Item& item) {
        const std::optional<std::int64_t> v = value(item);
        if (!v) return;
        // The first value seen sets both ends; each later one can only widen them.
        lo = lo ? std::min(*lo, *v) : *v;
        hi = hi ? std::max(*hi, *v) : *v;
    };
    see(record);
    for (const Item& version : versions)
        see(version);
    // lo set means hi is set too. A field that every identification shares, or only one has, gives
    // no range. Example: weights 3, 3 and 5 push {"weight", false, 3, 5}.
    if (lo && *lo != *hi) ranges.push_back({key, false, *lo, *hi});
}

} // namespace

std::vector<FieldRange> itemRanges(const Item& record, const std::vector<Item>& versions) {
    std::vector<FieldRange> ranges;
    // With no versions there is nothing to compare, so no field or parameter is read.
    if (versions.empty()) return ranges;
    addRange(ranges, "weight", record, versions, [](const Item& i) { return i.weight; });
    addRange(ranges, "price", record, versions, [](const Item& i) { return i.price; });
    addRange(ranges, "level_min", record, versions, [](const Item& i) { return i.levelMin; });
    addRange(ranges, "level_max", record, versions, [](const Item& i) { return i.levelMax; });
    addRange(ranges, "rent", record, versions, [](const Item& i) { return i.rent; });
    addRange(ranges, "durability", record, versions, [](const Item& i) { return i.durability; });

    // The parameters that any identification changes by a number, in the order they first appear.
    std::vector<std::string> params;
    // Only changes that carry a number are gathered, each parameter once.
    auto collect = [&](const Item& item) {
        for (const ItemChange& change : item.changes)
            if (change.value && std::find(params.begin(), params.end(), change.param) == params.end())
                params.push_back(change.param);
    };
    collect(record);
    for (const Item& version : versions)
        collect(version);
    for (const std::string& param : params) {
        // Unlike the fields, a missing parameter counts as 0. Example: the record lacks it and the
        // versions hold 2 and 4, so lo is 0 and hi is 4.
        std::int64_t lo = record.changeOf(param).value_or(0), hi = lo;
        for (const Item& version : versions) {
            const std::int64_t v = version.changeOf(param).value_or(0);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        if (lo != hi) ranges.push_back({param, true, lo, hi});
    }
    return ranges;
}

} // namespace zd
