// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers that differ between an item's record and its kept versions, as ranges: an item whose
// hitroll rolled 2, 3 and 4 in three identifications reads "хитролл 2–4".
#pragma once

#include "core/items/Item.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zd {

struct FieldRange {
    // The field's key as the exports name it ("weight", "level_min") or, for a changed
    // parameter, the parameter as the game names it (Windows-1251).
    std::string key;
    bool parameter = false;
    std::int64_t min = 0, max = 0;
};

// The numeric fields whose value is not the same in the record and every version, in the order
// of the record's fields (weight, price, levels, rent, durability, then the changed parameters in
// the order they first appear), each with its smallest and largest value. A value that an
// identification lacks takes no part: a field that only one of them has is no range. A changed
// parameter that one identification lacks counts as 0 there, as a query reads it (the item does
// not change it).
std::vector<FieldRange> itemRanges(const Item& record, const std::vector<Item>& versions);

} // namespace zd
