// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/items/Item.h"

#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <cstdlib>

namespace zd {

namespace {

// The game writes "Я" for "я" (0xFF is the telnet IAC byte), and a player typing a record by hand
// writes "я": lines are matched with both as "Я". Same length, so positions carry over.
std::string foldYa(std::string_view line) {
    std::string out(line);
    for (char& c : out)
        if (static_cast<unsigned char>(c) == 0xFF) c = static_cast<char>(0xDF);
    return out;
}

// A whole number, optionally signed, at the start of `s`; `used` receives its length. Any number
// that fits 64 bits is read (a hand-typed weight of ten digits too); one beyond is no number.
std::optional<std::int64_t> numberAt(std::string_view s, std::size_t& used) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::size_t digits = i;
    // The magnitude, up to 2^63 for a negative number and 2^63 - 1 otherwise.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(s[i] - '0');
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (i == digits) return std::nullopt;
    used = i;
    if (!negative) return static_cast<std::int64_t>(value);
    return value == std::uint64_t{1} << 63 ? INT64_MIN : -static_cast<std::int64_t>(value);
}

// The whole of `s` as a number (no other byte).
std::optional<std::int64_t> wholeNumber(std::string_view s) {
    std::size_t used = 0;
    auto n = numberAt(s, used);
    if (!n || used != s.size()) return std::nullopt;
    return n;
}

std::optional<double> decimal(std::string_view s) {
    std::string t(s);
    for (char& c : t)
        if (c == ',') c = '.';
    if (t.empty() || t.find_first_not_of("+-0123456789.") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size()) return std::nullopt;
    return v;
}

std::string_view withoutEnd(std::string_view s, char end) {
    return !s.empty() && s.back() == end ? s.substr(0, s.size() - 1) : s;
}

// Splits at every `separator` (several separators given in turn), dropping empty pieces.
std::vector<std::string> splitAt(std::string_view s, std::initializer_list<std::string_view> separators) {
    std::vector<std::string> pieces{std::string(s)};
    for (std::string_view sep : separators) {
        std::vector<std::string> next;
        for (const auto& p : pieces) {
            std::size_t start = 0;
            for (;;) {
                const std::size_t at = p.find(sep, start);
                const std::string piece =
                    p.substr(start, at == std::string::npos ? std::string::npos : at - start);
                if (!trimBlanks(piece).empty()) next.emplace_back(trimBlanks(piece));
                if (at == std::string::npos) break;
                start = at + sep.size();
            }
        }
        pieces = std::move(next);
    }
    return pieces;
}

std::vector<std::string> words(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isBlankByte(s[i]))
            ++i;
        std::size_t j = i;
        while (j < s.size() && !isBlankByte(s[j]))
            ++j;
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// The texts between pairs of quotes: "'a' 'b c'" gives "a", "b c".
std::vector<std::string> quoted(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = s.find('\'');
    while (i != std::string_view::npos) {
        const std::size_t j = s.find('\'', i + 1);
        if (j == std::string_view::npos) break;
        out.emplace_back(s.substr(i + 1, j - i - 1));
        i = s.find('\'', j + 1);
    }
    return out;
}

constexpr auto kPredmet = W("Предмет ");
constexpr auto kIs = W(" это ");
constexpr auto kMay = W("эту вещь можно ");
constexpr auto kOr = W(" или ");
constexpr auto kProperties = W("Особые свойства:");
constexpr auto kNone = W("нет");
constexpr auto kWeight = W("Вес: ");
constexpr auto kPrice = W(", стоимость: ");
constexpr auto kLevel = W(", уровень: ");
constexpr auto kRent = W("Хранение этой вещи будет стоить ");
constexpr auto kCoins = W(" монет");
constexpr auto kPerDay = W(" в день.");
constexpr auto kNoRent = W("Вы не сможете хранить эту вещь.");
constexpr auto kDurability = W("Прочность: ");
constexpr auto kChanges = W("ИзменЯет ");
constexpr auto kBy = W(" на ");
constexpr auto kSkill = W("Улучшает умение '");
constexpr auto kEffect = W("Дает постоЯнный эффект:");
constexpr auto kResist = W("Дает сопротивлЯемость к ");
constexpr auto kVulnerable = W("Дает уЯзвимость к ");
constexpr auto kClass = W("ОтноситсЯ к классу '");
constexpr auto kDamage = W("Наносит врагу от ");
constexpr auto kDamageTo = W(" до ");
constexpr auto kDamageAvg = W(" единиц повреждений (в среднем ");
constexpr auto kSpells = W("Содержит заклинаниЯ ");
constexpr auto kSpellsLevel = W(" уровнЯ:");
constexpr auto kCharges = W("Содержит ");
constexpr auto kChargesOf = W(" (из ");
constexpr auto kChargesPortions = W(") порций ");
constexpr auto kChargesMagic = W(" уровнЯ магии '");
constexpr auto kArtefact = W("Это артефакт!");
constexpr auto kThickness = W("Толщина этой вещи ->");

bool starts(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

// "Вес: N, стоимость: N, уровень: L." — each part read on its own; false when any could not be.
bool parseWeightLine(std::string_view f, Item& item) {
    bool whole = true;
    std::string_view rest = f.substr(kWeight.size);
    std::size_t used = 0;
    if (auto w = numberAt(rest, used)) {
        item.weight = w;
        rest.remove_prefix(used);
    } else {
        whole = false;
    }
    const std::size_t p = f.find(kPrice.view());
    if (p != std::string_view::npos) {
        std::string_view s = f.substr(p + kPrice.size);
        if (auto n = numberAt(s, used))
            item.price = n;
        else
            whole = false;
    } else {
        whole = false;
    }
    const std::size_t l = f.find(kLevel.view());
    if (l != std::string_view::npos) {
        std::string_view s = withoutEnd(f.substr(l + kLevel.size), '.');
        const std::size_t dash = s.find('-');
        auto lo = wholeNumber(s.substr(0, dash));
        auto hi = dash == std::string_view::npos ? lo : wholeNumber(s.substr(dash + 1));
        if (lo && hi) {
            item.levelMin = lo;
            item.levelMax = hi;
        } else {
            whole = false;
        }
    } else {
        whole = false;
    }
    return whole;
}

// "ИзменЯет <param> на <value>." (`f`: the line with "я" read as "Я"). Only "affected_by" changes
// by a text; any other text is a number cut or mistyped, and the line is no change.
bool parseChange(std::string_view line, std::string_view f, ItemChange& c) {
    const std::size_t by = f.rfind(kBy.view());
    if (by == std::string_view::npos || by < kChanges.size) return false;
    c.param = std::string(line.substr(kChanges.size, by - kChanges.size));
    c.text = std::string(withoutEnd(line.substr(by + kBy.size), '.'));
    c.value = wholeNumber(c.text);
    return c.value || c.param == "affected_by";
}

// A line of a record as the readers below see it: `f` with the game's "Я" and a typed "я" read
// alike, and `stored` as the record holds it. Values are taken from the line as stored, at the
// folded line's positions (the folding keeps every byte where it is).
struct ItemLine {
    std::string_view stored, f;
    std::string_view at(std::size_t from, std::size_t to = std::string_view::npos) const {
        return stored.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
    }
};

// " это <kind>, ... эту вещь можно <wear>, <wear> или <wear>."
bool readKind(const ItemLine& l, Item& item) {
    const std::size_t comma = l.f.find(',');
    item.kind = std::string(trimBlanks(withoutEnd(l.at(kIs.size, comma), '.')));
    const std::size_t may = l.f.find(kMay.view());
    if (may != std::string_view::npos)
        item.wear = splitAt(withoutEnd(trimBlanks(l.at(may + kMay.size)), '.'), {", ", kOr.view()});
    return true;
}

// "Особые свойства: <words>", "нет" for none.
bool readProperties(const ItemLine& l, Item& item) {
    std::vector<std::string> list = words(l.at(kProperties.size));
    if (list.size() == 1 && foldYa(list[0]) == kNone.view()) list.clear();
    item.properties = std::move(list);
    return true;
}

bool readWeight(const ItemLine& l, Item& item) {
    return parseWeightLine(l.f, item);
}

// "Хранение этой вещи будет стоить N монет в день."
bool readRent(const ItemLine& l, Item& item) {
    // "монет", "монеты", "монету": the word follows the number's Russian plural.
    const std::size_t coins = l.f.find(kCoins.view(), kRent.size);
    if (coins == std::string_view::npos) return false;
    auto n = wholeNumber(l.f.substr(kRent.size, coins - kRent.size));
    if (!n) return false;
    item.rentKnown = true;
    item.rent = n;
    return true;
}

// "Вы не сможете хранить эту вещь.": the rent is known, and there is none.
bool readNoRent(const ItemLine&, Item& item) {
    item.rentKnown = true;
    item.rent.reset();
    return true;
}

// "Прочность: N."
bool readDurability(const ItemLine& l, Item& item) {
    auto n = wholeNumber(withoutEnd(l.f.substr(kDurability.size), '.'));
    if (!n) return false;
    item.durability = n;
    return true;
}

bool readChange(const ItemLine& l, Item& item) {
    ItemChange c;
    if (!parseChange(l.stored, l.f, c)) return false;
    item.changes.push_back(std::move(c));
    return true;
}

// "Улучшает умение '<skill>' на N%"
bool readSkill(const ItemLine& l, Item& item) {
    const std::size_t close = l.f.find('\'', kSkill.size);
    const std::size_t by = close == std::string_view::npos ? close : l.f.find(kBy.view(), close);
    if (by == std::string_view::npos) return false;
    auto n = wholeNumber(withoutEnd(trimBlanks(l.f.substr(by + kBy.size)), '%'));
    if (!n) return false;
    item.skills.push_back({std::string(l.at(kSkill.size, close)), *n});
    return true;
}

// "Дает постоЯнный эффект: <words>."; the lines of several add up.
bool readEffects(const ItemLine& l, Item& item) {
    auto list = words(withoutEnd(trimBlanks(l.at(kEffect.size)), '.'));
    if (!item.effects) item.effects.emplace();
    item.effects->insert(item.effects->end(), list.begin(), list.end());
    return true;
}

bool readResist(const ItemLine& l, Item& item) {
    item.resists.emplace_back(withoutEnd(trimBlanks(l.at(kResist.size)), '.'));
    return true;
}

bool readVulnerability(const ItemLine& l, Item& item) {
    item.vulnerabilities.emplace_back(withoutEnd(trimBlanks(l.at(kVulnerable.size)), '.'));
    return true;
}

// "ОтноситсЯ к классу '<class>'"
bool readWeaponClass(const ItemLine& l, Item& item) {
    const std::size_t close = l.f.find('\'', kClass.size);
    if (close == std::string_view::npos) return false;
    item.weaponClass = std::string(l.at(kClass.size, close));
    return true;
}

// "Наносит врагу от A до B единиц повреждений (в среднем M)"
bool readDamage(const ItemLine& l, Item& item) {
    const std::string_view f = l.f;
    const std::size_t to = f.find(kDamageTo.view(), kDamage.size);
    const std::size_t avg = f.find(kDamageAvg.view());
    const std::size_t close = avg == std::string_view::npos ? avg : f.find(')', avg);
    if (to == std::string_view::npos || avg == std::string_view::npos || close == std::string_view::npos)
        return false;
    auto lo = wholeNumber(f.substr(kDamage.size, to - kDamage.size));
    auto hi = wholeNumber(f.substr(to + kDamageTo.size, avg - to - kDamageTo.size));
    auto mean = decimal(f.substr(avg + kDamageAvg.size, close - avg - kDamageAvg.size));
    if (!lo || !hi || !mean) return false;
    item.damage = ItemDamage{*lo, *hi, *mean};
    return true;
}

// "Содержит заклинаниЯ N уровнЯ: 'a' 'b'"
bool readSpells(const ItemLine& l, Item& item) {
    const std::size_t lv = l.f.find(kSpellsLevel.view(), kSpells.size);
    if (lv == std::string_view::npos) return false;
    auto level = wholeNumber(l.f.substr(kSpells.size, lv - kSpells.size));
    if (!level) return false;
    item.spells = ItemSpells{*level, quoted(l.at(lv + kSpellsLevel.size))};
    return true;
}

// "Содержит N (из M) порций L уровнЯ магии '<spell>'"
bool readCharges(const ItemLine& l, Item& item) {
    const std::string_view f = l.f;
    const std::size_t of = f.find(kChargesOf.view(), kCharges.size);
    const std::size_t portions = f.find(kChargesPortions.view());
    const std::size_t magic = f.find(kChargesMagic.view());
    if (of == std::string_view::npos || portions == std::string_view::npos ||
        magic == std::string_view::npos || !(of < portions && portions < magic))
        return false;
    auto left = wholeNumber(f.substr(kCharges.size, of - kCharges.size));
    auto total = wholeNumber(f.substr(of + kChargesOf.size, portions - of - kChargesOf.size));
    auto level =
        wholeNumber(f.substr(portions + kChargesPortions.size, magic - portions - kChargesPortions.size));
    const std::size_t close = f.find('\'', magic + kChargesMagic.size);
    if (!left || !total || !level || close == std::string_view::npos) return false;
    item.charges = ItemCharges{*left, *total, *level, std::string(l.at(magic + kChargesMagic.size, close))};
    return true;
}

bool readArtefact(const ItemLine&, Item& item) {
    item.artefact = true;
    return true;
}

// "Толщина этой вещи ->" and eight characters ":" or "*".
bool readThickness(const ItemLine& l, Item& item) {
    const std::string_view mask = l.f.substr(kThickness.size);
    if (mask.size() != 8 || mask.find_first_not_of(":*") != std::string_view::npos) return false;
    item.thickness = std::string(mask);
    return true;
}

// A line the identification writes: how it begins (the whole line, for `whole`; and how it ends,
// when `ending` is given), and the reader of such a line, false when the line is not what it
// should be (it then goes to the item's other lines).
struct LineRule {
    std::string_view beginning;
    bool (*read)(const ItemLine& line, Item& item);
    bool whole = false;
    std::string_view ending = {};

    bool fits(std::string_view f) const {
        return whole ? f == beginning : starts(f, beginning) && f.ends_with(ending);
    }
};

// The first rule that fits a line reads it: "Содержит заклинаниЯ" stands before "Содержит",
// which it begins with.
constexpr LineRule kLineRules[] = {
    {kIs.view(), readKind},
    {kProperties.view(), readProperties},
    {kWeight.view(), readWeight},
    {kRent.view(), readRent, false, kPerDay.view()},
    {kNoRent.view(), readNoRent, true},
    {kDurability.view(), readDurability},
    {kChanges.view(), readChange},
    {kSkill.view(), readSkill},
    {kEffect.view(), readEffects},
    {kResist.view(), readResist},
    {kVulnerable.view(), readVulnerability},
    {kClass.view(), readWeaponClass},
    {kDamage.view(), readDamage},
    {kSpells.view(), readSpells},
    {kCharges.view(), readCharges},
    {kArtefact.view(), readArtefact, true},
    {kThickness.view(), readThickness},
};

// One line after the first; false when it goes to `other`.
bool parseLine(std::string_view line, Item& item) {
    // Most lines hold neither "я" nor "Я" and are read as they stand.
    std::string folded;
    ItemLine l{line, line};
    if (line.find(static_cast<char>(0xFF)) != std::string_view::npos) {
        folded = foldYa(line);
        l.f = folded;
    }
    for (const LineRule& rule : kLineRules)
        if (rule.fits(l.f)) return rule.read(l, item);
    // The item comment's lines, those an older program cut at 255 bytes among them.
    if (isCommentLine(line)) {
        item.comments.emplace_back(line);
        return true;
    }
    return false;
}

} // namespace

std::optional<std::int64_t> Item::changeOf(std::string_view param) const {
    std::optional<std::int64_t> sum;
    for (const auto& c : changes)
        if (c.param == param && c.value) sum = addSaturated(sum.value_or(0), *c.value);
    return sum;
}

std::string itemName(std::string_view first) {
    const std::size_t open = first.find('\'');
    const std::size_t close = first.rfind('\'');
    if (starts(foldYa(first), kPredmet) && open != std::string_view::npos && close > open)
        return std::string(first.substr(open + 1, close - open - 1));
    return std::string(first);
}

Item parseItem(const Record& record, std::uint64_t index) {
    Item item;
    item.index = index;
    item.offset = record.offset;
    if (record.empty()) return item;
    item.name = itemName(record[0]);
    // The change lines (each begins with "И") counted first: the list is made once, at its size.
    std::size_t changeLines = 0;
    for (std::size_t i = 1; i < record.size(); ++i)
        changeLines += !record[i].empty() && static_cast<unsigned char>(record[i][0]) == 0xC8;
    item.changes.reserve(changeLines);
    for (std::size_t i = 1; i < record.size(); ++i)
        if (!parseLine(record[i], item)) item.other.emplace_back(record[i]);
    // A table holds 100,000 items: each list keeps the room it uses, not what its growth left.
    item.changes.shrink_to_fit();
    item.skills.shrink_to_fit();
    for (auto* list : {&item.wear, &item.properties, &item.effects})
        if (*list) (*list)->shrink_to_fit();
    item.resists.shrink_to_fit();
    item.vulnerabilities.shrink_to_fit();
    item.comments.shrink_to_fit();
    item.other.shrink_to_fit();
    return item;
}

std::optional<std::string> changedParameterOf(std::string_view line) {
    std::string folded;
    std::string_view f = line;
    if (line.find(static_cast<char>(0xFF)) != std::string_view::npos) {
        folded = foldYa(line);
        f = folded;
    }
    ItemChange c;
    if (!starts(f, kChanges) || !parseChange(line, f, c)) return std::nullopt;
    return std::move(c.param);
}

} // namespace zd
