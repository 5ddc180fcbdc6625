// SPDX-License-Identifier: GPL-3.0-or-later
// Items of every shape a page's table must carry, made directly rather than parsed: record numbers
// out of order and past what a browser's number holds exactly, numbers negative, fractional and
// saturated, columns mostly empty, parameters that are numbers for some items and texts for
// others, texts with spaces doubled or at the ends and with the letters JSON and HTML escape, and
// notes of distinct words each seen twice, more than a page shares.
#pragma once

#include "core/items/Item.h"
#include "support/TempDir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zd::test {

inline std::vector<Item> variedItems(std::size_t count) {
    const std::vector<std::string> words =
        cps({"ring", "кольцо", "серебрЯное", "меч", "sword", "щит", "old"});
    const std::vector<std::string> odd =
        cps({" ведущий пробел", "хвост ", "два  пробела", "\"кавычки\" и \\ черта", "<b>не</b> & тег",
             "</script><!-- конец", "табуляциЯ\tвнутри", "ё Ё"});
    const std::vector<std::uint64_t> bigIndex = {
        std::uint64_t{1} << 60, (std::uint64_t{1} << 60) + 1, (std::uint64_t{1} << 48) - 1,
        std::uint64_t{1} << 48, (std::uint64_t{1} << 53) + 1, 9223372036854775807u,
        12345678901234u};
    std::vector<Item> items(count);
    std::uint64_t index = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Item& item = items[i];
        // Mostly one after another, with gaps, a few far away and back; no two the same.
        index += i % 97 == 5 ? 1000 : 1;
        const std::size_t big = i / 613;
        item.index = i % 613 == 7 ? bigIndex[big % bigIndex.size()] - big / bigIndex.size() * 2 : index;
        const auto w = [&](std::size_t k) { return words[(i * 7 + k * 3) % words.size()]; };
        item.name = w(0) + " " + w(1) + " " + cp("m") + std::to_string(i);
        if (i % 11 == 3) item.name = odd[(i / 11) % odd.size()] + " " + std::to_string(i);
        if (i % 5 != 0) item.kind = i % 3 ? cp("броня") : cp("оружие");
        if (i % 4 == 1) item.wear = std::vector<std::string>{cp("одеть на палец"), w(2)};
        if (i % 9 == 2) item.properties = std::vector<std::string>{};
        if (i % 9 == 4) item.properties = std::vector<std::string>{cp("волшебное"), cp("нельзЯ_магам")};
        if (i % 3 != 2) item.weight = static_cast<std::int64_t>(i % 40) - 5;
        const std::vector<std::int64_t> prices = {0,
                                                  1,
                                                  -1,
                                                  250,
                                                  (std::int64_t{1} << 47) - 1,
                                                  -(std::int64_t{1} << 47),
                                                  std::int64_t{1} << 48,
                                                  -(std::int64_t{1} << 48),
                                                  INT64_MAX,
                                                  INT64_MIN};
        item.price = prices[i % prices.size()] + (i % 10 < 4 ? static_cast<std::int64_t>(i) : 0);
        if (i % 2) {
            item.levelMin = static_cast<std::int64_t>(i % 50);
            item.levelMax = static_cast<std::int64_t>(i % 50 + i % 3);
        }
        if (i % 17 == 0) item.rent = 100;
        if (i % 7 == 0) {
            const std::int64_t lo = static_cast<std::int64_t>(i % 9),
                               hi = lo + static_cast<std::int64_t>(i % 4);
            // Fractions, and a mean the exports write with an exponent.
            item.damage = ItemDamage{lo, hi, i % 49 == 0 ? 1.5e15 : (lo + hi) / 2.0};
            item.weaponClass = cp("длинные лезвиЯ");
        }
        if (i % 101 == 0) item.charges = ItemCharges{1, 3, 12, cp("исцеление")};
        if (i % 103 == 0) item.spells = ItemSpells{20, {cp("слепота"), cp("сон")}};
        if (i % 23 == 0) item.skills.push_back({cp("парирование"), static_cast<std::int64_t>(i % 9)});
        if (i % 29 == 0) item.effects = std::vector<std::string>{"detect_invis", "sanctuary"};
        if (i % 31 == 0) item.resists = {cp("огню"), cp("холоду")};
        if (i % 37 == 0) item.vulnerabilities = {cp("свету")};
        item.artefact = i % 13 == 0;
        if (i % 19 == 0) item.thickness = ":*:" + std::to_string(i % 10) + ":**:";
        // A note of fifteen words of its own and the fifteen of the item before: each word is seen
        // twice, some tens of thousands of them.
        std::string note;
        for (std::size_t k = 0; k < 30; ++k) {
            const std::size_t owner = k < 15 ? i : i - 1;
            if (owner >= count) continue;
            note += (note.empty() ? "" : " ") + cp("слово") + std::to_string(owner) + "_" +
                    std::to_string(k % 15);
        }
        item.comments.push_back(note);
        if (i % 6 == 0) item.comments.push_back(cp("(для вора)"));
        if (i % 8 == 3) item.other.push_back(odd[(i / 8) % odd.size()]);
        // Parameters: most items change few of the forty; one is a number for some and a text for
        // others; two changes at the ends of the range are held there.
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t p = (i * 13 + k * 7) % 40;
            if ((i + k) % 3) continue;
            ItemChange c;
            c.param = cp("параметр") + std::to_string(p);
            c.value = static_cast<std::int64_t>(i % 21) - 10;
            c.text = std::to_string(*c.value);
            item.changes.push_back(c);
        }
        if (i % 5 == 1)
            item.changes.push_back({"affected_by", std::nullopt, i % 10 == 1 ? "sanctuary" : "blind"});
        if (i % 10 == 6) item.changes.push_back({"affected_by", 3, "3"});
        if (i % 211 == 0) {
            item.changes.push_back({cp("удачу"), INT64_MAX, "9223372036854775807"});
            item.changes.push_back({cp("удачу"), i % 2 ? INT64_MAX : INT64_MIN, "1"});
        }
    }
    return items;
}

} // namespace zd::test
