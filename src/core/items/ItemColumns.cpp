// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/items/ItemColumns.h"

#include "core/items/ItemTable.h"
#include "core/items/ItemVersions.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace zd {

namespace {

enum Fixed {
    kName,
    kKind,
    kWear,
    kLevel,
    kWeight,
    kPrice,
    kRent,
    kDurability,
    kWeaponClass,
    kAverageDamage,
    kProperties,
    kEffects,
    kArtefact,
    kComment,
    kFixedCount
};

std::string joined(const std::vector<std::string>& list, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i ? std::string(separator) : std::string()) + list[i];
    return out;
}

ItemCell text(std::string s) {
    if (s.empty()) return {};
    return {ItemCell::Kind::Text, 0, std::move(s)};
}

ItemCell number(std::optional<double> v) {
    if (!v) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", *v);
    return {ItemCell::Kind::Number, *v, buf};
}

// A whole number, written out in all its digits (a weight of ten or more digits too); it sorts
// by its value.
ItemCell whole(const std::optional<std::int64_t>& v) {
    if (!v) return {};
    return {ItemCell::Kind::Number, static_cast<double>(*v), std::to_string(*v)};
}

} // namespace

ItemColumns::ItemColumns(const std::vector<Item>& items) {
    m_titles = {W("Название").str(),     W("Тип").str(),          W("Надевается").str(), W("Уровень").str(),
                W("Вес").str(),          W("Цена").str(),         W("Рента").str(),      W("Прочность").str(),
                W("Класс оружия").str(), W("Средний урон").str(), W("Свойства").str(),   W("Эффекты").str(),
                W("Артефакт").str(),     W("Примечание").str()};
    // The versions' column stands only in a table of items that have versions: a player without a
    // store sees the table as before.
    m_versions =
        std::any_of(items.begin(), items.end(), [](const Item& item) { return versionCount(item) > 0; });
    if (m_versions) m_titles.push_back(W("Версий").str());
    m_params = changedParameters(items);
    m_titles.insert(m_titles.end(), m_params.begin(), m_params.end());
}

namespace {

// A cell of a field that differs between the record and its versions: the range shown, sorted by
// its best end.
ItemCell ranged(const Item& item, std::string_view key, bool parameter, ItemCell plain) {
    const FieldRange* range = rangeOf(item, key, parameter);
    if (!range) return plain;
    return {ItemCell::Kind::Number, static_cast<double>(bestOf(*range)), rangeText(*range)};
}

} // namespace

ItemCell ItemColumns::cell(const Item& item, std::size_t column) const {
    switch (column) {
    case kName:
        return text(item.name);
    case kKind:
        return text(item.kind.value_or(""));
    case kWear:
        return text(item.wear ? joined(*item.wear, ", ") : "");
    case kLevel: {
        // Levels that differ between the record and its versions: from the lowest level any of
        // them allows to the highest, sorted by the highest.
        const FieldRange* low = rangeOf(item, "level_min", false);
        const FieldRange* high = rangeOf(item, "level_max", false);
        if (low || high) {
            FieldRange all{"level", false, low ? low->min : item.levelMin.value_or(0),
                           high ? high->max : item.levelMax.value_or(0)};
            all.min = std::min(all.min, all.max);
            return {ItemCell::Kind::Number, static_cast<double>(bestOf(all)), rangeText(all)};
        }
        // A range sorts by its lowest level and shows both.
        ItemCell c = whole(item.levelMin);
        if (c.kind == ItemCell::Kind::Number && item.levelMax && item.levelMax != item.levelMin)
            c.text += "-" + std::to_string(*item.levelMax);
        return c;
    }
    case kWeight:
        return ranged(item, "weight", false, whole(item.weight));
    case kPrice:
        return ranged(item, "price", false, whole(item.price));
    case kRent:
        return ranged(item, "rent", false, whole(item.rent));
    case kDurability:
        return ranged(item, "durability", false, whole(item.durability));
    case kWeaponClass:
        return text(item.weaponClass.value_or(""));
    case kAverageDamage:
        return number(item.damage ? std::optional<double>(item.damage->avg) : std::nullopt);
    case kProperties:
        return text(item.properties ? joined(*item.properties, " ") : "");
    case kEffects:
        return text(item.effects ? joined(*item.effects, " ") : "");
    case kArtefact:
        return text(item.artefact ? W("да").str() : "");
    case kComment:
        return text(joined(item.comments, " "));
    default:
        break;
    }
    if (column < kFixedCount || column >= m_titles.size()) return {};
    if (m_versions && column == kFixedCount) {
        const std::size_t count = versionCount(item);
        return count ? whole(static_cast<std::int64_t>(count)) : ItemCell{};
    }
    const std::string& param = m_params[column - kFixedCount - (m_versions ? 1 : 0)];
    if (rangeOf(item, param, true)) return ranged(item, param, true, {});
    if (auto sum = item.changeOf(param)) return number(static_cast<double>(*sum));
    std::vector<std::string> texts;
    for (const auto& c : item.changes)
        if (c.param == param) texts.push_back(c.text);
    return text(joined(texts, ", "));
}

bool ItemColumns::before(const Item& a, const Item& b, std::size_t column, bool ascending) const {
    const ItemCell x = cell(a, column), y = cell(b, column);
    const bool xAbsent = x.kind == ItemCell::Kind::Absent, yAbsent = y.kind == ItemCell::Kind::Absent;
    if (xAbsent || yAbsent) {
        if (xAbsent != yAbsent) return yAbsent; // the present one first, in both directions
        return a.index < b.index;
    }
    int order;
    if (x.kind == ItemCell::Kind::Number && y.kind == ItemCell::Kind::Number)
        order = x.number < y.number ? -1 : x.number > y.number ? 1 : 0;
    else
        order = x.text.compare(y.text) < 0 ? -1 : x.text == y.text ? 0 : 1;
    if (order == 0) return a.index < b.index;
    return ascending ? order < 0 : order > 0;
}

namespace {

// A text's first sixteen bytes as two numbers that order as the bytes do: most comparisons of a
// sort end there, without reaching into the texts, which lie all over memory.
struct TextKey {
    std::uint64_t hi = 0, lo = 0;
    std::uint32_t row = 0;
};

TextKey textKey(std::string_view text, std::uint32_t row) {
    TextKey k;
    k.row = row;
    for (std::size_t b = 0; b < 16; ++b) {
        const std::uint64_t byte = b < text.size() ? static_cast<unsigned char>(text[b]) : 0;
        (b < 8 ? k.hi : k.lo) |= byte << (8 * (7 - b % 8));
    }
    return k;
}

// Sorts the rows by their texts (an empty text last in both directions), the base's order
// between equal texts.
template <class TextOf>
std::vector<std::uint32_t> sortedByText(std::size_t count, const TextOf& textOf, bool ascending) {
    std::vector<TextKey> keys;
    std::vector<std::uint32_t> empty;
    keys.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string_view t = textOf(i);
        if (t.empty())
            empty.push_back(i);
        else
            keys.push_back(textKey(t, i));
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const TextKey& x, const TextKey& y) {
        int c;
        if (x.hi != y.hi)
            c = x.hi < y.hi ? -1 : 1;
        else if (x.lo != y.lo)
            c = x.lo < y.lo ? -1 : 1;
        else
            c = textOf(x.row).compare(textOf(y.row));
        return c != 0 && (ascending ? c < 0 : c > 0);
    });
    std::vector<std::uint32_t> rows;
    rows.reserve(count);
    for (const TextKey& k : keys)
        rows.push_back(k.row);
    rows.insert(rows.end(), empty.begin(), empty.end());
    return rows;
}

} // namespace

std::vector<std::uint32_t> ItemColumns::order(const std::vector<Item>& items, std::size_t column,
                                              bool ascending) const {
    // The name is a field as it stands: compared in place, with no copy made.
    if (column == kName)
        return sortedByText(
            items.size(), [&](std::uint32_t i) -> std::string_view { return items[i].name; }, ascending);
    std::vector<ItemCell> cells;
    cells.reserve(items.size());
    bool numbers = false, texts = false;
    for (const Item& item : items) {
        cells.push_back(cell(item, column));
        numbers = numbers || cells.back().kind == ItemCell::Kind::Number;
        texts = texts || cells.back().kind == ItemCell::Kind::Text;
    }
    if (!numbers)
        return sortedByText(
            items.size(), [&](std::uint32_t i) -> std::string_view { return cells[i].text; }, ascending);
    std::vector<std::uint32_t> rows(items.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i)
        rows[i] = i;
    // The same order as `before`: a number beside a text (a parameter that one item changes by a
    // number and another by a text) compares as the texts do.
    std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t i, std::uint32_t j) {
        const ItemCell &x = cells[i], &y = cells[j];
        const bool xAbsent = x.kind == ItemCell::Kind::Absent, yAbsent = y.kind == ItemCell::Kind::Absent;
        if (xAbsent || yAbsent) return xAbsent != yAbsent && yAbsent;
        int c;
        if (!texts || (x.kind == ItemCell::Kind::Number && y.kind == ItemCell::Kind::Number))
            c = x.number < y.number ? -1 : x.number > y.number ? 1 : 0;
        else
            c = x.text.compare(y.text);
        return c != 0 && (ascending ? c < 0 : c > 0);
    });
    return rows;
}

std::vector<std::uint32_t> ItemColumns::order(const std::vector<Item>& items,
                                              const std::vector<SortKey>& keys) const {
    if (keys.empty()) {
        std::vector<std::uint32_t> rows(items.size());
        for (std::uint32_t i = 0; i < rows.size(); ++i)
            rows[i] = i;
        return rows;
    }
    if (keys.size() == 1) return order(items, keys[0].column, keys[0].ascending);
    // Per key, each item's rank in that key's order, equal cells sharing one (as `before` finds
    // them equal: numbers as numbers, else their texts); then the ranks compared key by key.
    std::vector<std::vector<std::uint32_t>> ranks(keys.size(), std::vector<std::uint32_t>(items.size()));
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::vector<std::uint32_t> sorted = order(items, keys[k].column, keys[k].ascending);
        std::uint32_t rank = 0;
        ItemCell last;
        for (std::size_t r = 0; r < sorted.size(); ++r) {
            ItemCell c = cell(items[sorted[r]], keys[k].column);
            const bool same =
                r > 0 && c.kind == last.kind &&
                (c.kind == ItemCell::Kind::Number ? c.number == last.number : c.text == last.text);
            if (r > 0 && !same) ++rank;
            ranks[k][sorted[r]] = rank;
            last = std::move(c);
        }
    }
    std::vector<std::uint32_t> rows(items.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i)
        rows[i] = i;
    std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
        for (const auto& r : ranks)
            if (r[a] != r[b]) return r[a] < r[b];
        return false;
    });
    return rows;
}

namespace {

constexpr std::array<unsigned char, 256> kFolded = [] {
    std::array<unsigned char, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t[b] = foldCaseCp1251(static_cast<unsigned char>(b));
    return t;
}();

// Whether `name`, each byte folded, holds the folded word.
bool holdsFolded(std::string_view name, std::string_view word) {
    if (word.size() > name.size()) return false;
    for (std::size_t i = 0; i + word.size() <= name.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() &&
               kFolded[static_cast<unsigned char>(name[i + k])] == static_cast<unsigned char>(word[k]))
            ++k;
        if (k == word.size()) return true;
    }
    return false;
}

} // namespace

std::vector<std::string> nameFilterWords(std::string_view typed) {
    std::vector<std::string> words;
    splitWords(normalizeInput(typed), words);
    for (auto& word : words)
        for (char& c : word)
            c = static_cast<char>(kFolded[static_cast<unsigned char>(c)]);
    return words;
}

bool nameHoldsWords(const Item& item, const std::vector<std::string>& words) {
    for (const auto& w : words)
        if (!holdsFolded(item.name, w)) return false;
    return true;
}

} // namespace zd
