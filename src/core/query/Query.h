// SPDX-License-Identifier: GPL-3.0-or-later
// The query language over the items of a base: comparisons of an item's fields and changed
// parameters joined by "и"/"and", "или"/"or", "не"/"not" and parentheses. A query is read once
// into a compiled form and then tested against any number of items; a test allocates nothing.
//
//   query      := or
//   or         := and { ("или" | "or") and }
//   and        := unary { ("и" | "and") unary }
//   unary      := ("не" | "not") unary | ("все" | "всё" | "all") "(" or ")" | "(" or ")" | term
//   term       := name op value | words | "quoted text" [op value]
//   op         := ">=" | "<=" | ">" | "<" | "=" | "!=" | "~"
//   value      := word | "quoted text"
//
// A name is one or more words: a field ("уровень"/"level", "вес"/"weight", ...) or a changed
// parameter, by the name its "ИзменЯет" line uses ("армор класс"), by its English name
// ("armor class") or by its name in the parameter selector ("AC"). Words that no operator follows
// must each stand in the item's name, as the keyword field's words stand in the first line; a
// quoted text so stands as a whole. Texts compare without regard to letter case, Cyrillic or
// Latin, and "я" is "Я". Texts are Windows-1251.
//
// An item with kept versions (ItemVersions.h) is its record and each version, each an
// identification of its own: a comparison of a number or of a changed parameter holds when the
// record or any version satisfies it ("хитролл>=3" finds the ring that rolled 3 once), and "!="
// stays the opposite of "=" (no identification has that value), as for a list. "все(...)" holds
// when the record and every version satisfy what stands in its parentheses, each on its own.
// "версий"/"versions" is the number of versions, 0 for an item without any.
#pragma once

#include "core/items/Item.h"
#include "core/texts/Outcome.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

struct QueryError {
    std::size_t position = 0; // the byte of the query text where reading stopped, from 0
    std::string message;      // what was expected there
};

class Query {
public:
    // Whether the item satisfies the query, its versions taken into account.
    bool matches(const Item& item) const { return eval(m_root, item, true); }
    // Whether one identification satisfies the query on its own: the record without its versions,
    // or a version (ItemVersions::items). This tells which identifications made an item match.
    bool matchesAlone(const Item& identification) const { return eval(m_root, identification, false); }

    // The names a comparison may use, as the list of close names shows them: fields in Russian
    // and English, then the changed parameters by their lines', English and selector names.
    static const std::vector<std::string>& knownNames();

    // What a comparison looks at, and how.
    enum class Field : std::uint8_t {
        Level,
        Weight,
        Price,
        Rent,
        Durability,
        Damage,
        Kind,
        WeaponClass,
        Wear,
        Property,
        Effect,
        Resist,
        Artefact,
        Storable, // whether the game lets the item be kept: "Вы не сможете хранить эту вещь." is no
        Parameter,
        Versions, // the number of kept versions
    };
    enum class Op : std::uint8_t { Ge, Le, Gt, Lt, Eq, Ne, Contains };

private:
    friend class QueryParser;
    enum class Kind : std::uint8_t { And, Or, Not, All, Word, Compare };
    struct Node {
        Kind kind = Kind::Word;
        Field field = Field::Level;
        Op op = Op::Eq;
        bool numeric = false; // the value is a number (else a text of m_texts)
        double number = 0;
        // And, Or: children m_children[first, first + count); Not, All: the child node `first`;
        // Word, Compare: the folded text m_texts[first]; a parameter's folded names are
        // m_texts[names, names + nameCount).
        std::uint32_t first = 0, count = 0;
        std::uint32_t names = 0, nameCount = 0;
    };

    // With `versions`, a comparison looks at the item's versions too.
    bool eval(std::uint32_t node, const Item& item, bool versions) const;
    bool compareAny(const Node& n, Op op, const Item& item, bool versions) const;
    bool compare(const Node& n, Op op, const Item& item) const;
    bool compareParameter(const Node& n, Op op, const Item& item) const;

    std::vector<Node> m_nodes;
    std::vector<std::uint32_t> m_children;
    std::vector<std::string> m_texts;
    std::uint32_t m_root = 0;
};

// The error as the player reads it: "Ошибка в запросе, знак N: " and what was expected, N
// counted from 1 (one byte a character in Windows-1251).
std::string queryErrorText(const QueryError& error);

struct ParsedQuery {
    std::optional<Query> query; // the compiled query, or none with the error
    std::optional<QueryError> error;
    // How the reading ended, as an operation says it: done, or bad input with the error's text.
    Outcome outcome() const { return error ? Outcome::BadInput(queryErrorText(*error)) : Outcome::Done(); }
};

// Reads a query. Never fails in any other way than with an error that names its place.
ParsedQuery parseQuery(std::string_view text);

} // namespace zd
