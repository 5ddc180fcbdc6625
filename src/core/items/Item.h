// SPDX-License-Identifier: GPL-3.0-or-later
// An item as typed fields, parsed from the lines of one record: what the game's identification
// says about it, the comments the player added, and every other line kept as stored. Texts are
// Windows-1251, as in the base.
#pragma once

#include "core/storage/Base.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// "ИзменЯет <param> на <±N>.": a number, or for "affected_by" the text the game gives.
struct ItemChange {
    std::string param;
    std::optional<std::int64_t> value; // absent when the value is a text
    std::string text;                  // the value as it stands
};

// "Улучшает умение '<skill>' на N%".
struct ItemSkill {
    std::string skill;
    std::int64_t percent = 0;
};

// "Наносит врагу от A до B единиц повреждений (в среднем C).".
struct ItemDamage {
    std::int64_t min = 0, max = 0;
    double avg = 0;
};

// "Содержит N (из M) порций L уровнЯ магии '<spell>'.".
struct ItemCharges {
    std::int64_t left = 0, total = 0, level = 0;
    std::string spell;
};

// "Содержит заклинаниЯ L уровнЯ: '<a>' '<b>'.".
struct ItemSpells {
    std::int64_t level = 0;
    std::vector<std::string> names;
};

struct ItemVersions;

struct Item {
    std::uint64_t index = 0;  // the record's number in the base, from 1
    std::uint64_t offset = 0; // where the record begins in the base (Record::offset)
    // The text between the quotes of "Предмет '…'"; a record typed by hand without that line has
    // its whole first line here.
    std::string name;
    std::optional<std::string> kind;
    std::optional<std::vector<std::string>> wear;
    std::optional<std::vector<std::string>> properties; // "нет" gives an empty list
    std::optional<std::int64_t> weight, price, levelMin, levelMax;
    // "Хранение … стоить N монет в день." gives N; "Вы не сможете хранить эту вещь." gives a known
    // rent without a value.
    std::optional<std::int64_t> rent;
    std::optional<std::int64_t> durability;
    std::vector<ItemChange> changes;
    std::vector<ItemSkill> skills;
    std::optional<std::vector<std::string>> effects;
    std::vector<std::string> resists, vulnerabilities;
    std::optional<std::string> weaponClass;
    std::optional<ItemDamage> damage;
    std::optional<ItemCharges> charges;
    std::optional<ItemSpells> spells;
    bool artefact = false;
    bool rentKnown = false;               // (kept beside the other flag: a table holds 100,000 items)
    std::optional<std::string> thickness; // the eight characters ":" or "*"
    std::vector<std::string> comments;    // lines the item comment added, as stored
    std::vector<std::string> other;       // every other line but the first, as stored
    // The identifications kept beside the record in the base's store (ItemVersions.h); none for
    // an item without versions, and for a version itself. Shared: the table's copies of an item
    // (a search's rows, the rows shown) hold one set.
    std::shared_ptr<const ItemVersions> versions;

    // The summed value of a changed parameter (a parameter may repeat); absent when the item does
    // not change it by a number.
    std::optional<std::int64_t> changeOf(std::string_view param) const;
};

// a + b, held at the ends of the 64-bit range rather than wrapping: the sum of a parameter's
// changes, which a hand-typed base may give numbers of any size.
inline std::int64_t addSaturated(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

// Parses one record. Never fails: a line that matches no shape, or whose number cannot be read
// (cut at 255 bytes, typed by hand), is kept in `other` and its field stays absent.
Item parseItem(const Record& record, std::uint64_t index);

// The parameter a record line (not the first) changes, as parseItem reads it into `changes`;
// nothing for any other line.
std::optional<std::string> changedParameterOf(std::string_view line);

// The item's name from its record's first line (Item::name).
std::string itemName(std::string_view firstLine);

} // namespace zd
