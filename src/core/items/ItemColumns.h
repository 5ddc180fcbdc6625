// SPDX-License-Identifier: GPL-3.0-or-later
// The item table's columns: the fixed ones and one per changed parameter the items hold, each
// cell a number, a text or nothing, and the order a sort by a column gives.
#pragma once

#include "core/items/Item.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

struct ItemCell {
    enum class Kind { Absent, Number, Text };
    Kind kind = Kind::Absent;
    double number = 0;
    std::string text; // what the cell shows (Windows-1251); the number written out for a number
};

class ItemColumns {
public:
    // The fixed columns, the number of versions when any item has versions, then the changed
    // parameters of `items` in the order they first appear. A number that differs between an
    // item's record and its versions shows as its range ("2–4") and sorts by its best end
    // (ItemVersions.h bestOf).
    explicit ItemColumns(const std::vector<Item>& items);

    std::size_t size() const { return m_titles.size(); }
    const std::string& title(std::size_t column) const { return m_titles[column]; }
    // The column of the item's name, which the filter words look at.
    static constexpr std::size_t kNameColumn = 0;

    ItemCell cell(const Item& item, std::size_t column) const;

    // Whether `a` comes before `b` in a sort by `column`: numbers as numbers, texts byte by byte,
    // an absent value last whichever the direction, and the base's order between equal cells.
    bool before(const Item& a, const Item& b, std::size_t column, bool ascending) const;

    // The positions of `items` (in base order) sorted by `column` as `before` orders them, each
    // cell worked out once: a sort of 100,000 rows takes a few passes, not a cell per comparison.
    std::vector<std::uint32_t> order(const std::vector<Item>& items, std::size_t column,
                                     bool ascending) const;

    // Sorts by several columns: by the first key, equal cells by the second, and so on; the base's
    // order between rows equal in every key.
    struct SortKey {
        std::size_t column = 0;
        bool ascending = true;
    };
    std::vector<std::uint32_t> order(const std::vector<Item>& items, const std::vector<SortKey>& keys) const;

private:
    std::vector<std::string> m_titles;
    std::vector<std::string> m_params;
    bool m_versions = false; // the column after the fixed ones counts each item's versions
};

// The words of a filter line as nameHoldsWords takes them: normalised as the keyword field is
// (blanks made single), every letter folded to its capital, so "я" is the game's "Я" as well.
std::vector<std::string> nameFilterWords(std::string_view typed);

// Whether the item's name holds every word (of nameFilterWords) without regard to letter case,
// Cyrillic or Latin, as the exported page's filter reads it.
bool nameHoldsWords(const Item& item, const std::vector<std::string>& words);

} // namespace zd
