/*
 * Flattens an Item into an ExportRow: one field per fixed column in a set order, then one per name
 * in `params`. Each field holds its text and a flag marking it as a number. Lists are joined with
 * "; ", and an absent optional value gives a default-constructed field, so the columns after it
 * keep their places.
 */
#include "ExportRow.h"

#include <cstdio>

namespace zd {

namespace {

// Joins the list with "; ": {"a", "b", "c"} gives "a; b; c", one element gives itself, and an
// empty list gives "".
std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i ? "; " : "") + list[i];
    return out;
}

ExportField text(std::string s) {
    return {std::move(s), false};
}

// An absent value gives a default-constructed field rather than being skipped, so every row keeps
// the same column positions.
template <class T> ExportField number(const std::optional<T>& v) {
    if (!v) return {};
    return {std::to_string(*v), true};
}

template <class T> ExportField number(T v) {
    return {std::to_string(v), true};
}

} // namespace

// Uses "%.10g", which gives up to ten significant digits with trailing zeros dropped: 12.5 gives
// "12.5" and 7.0 gives "7". std::to_string would give "12.500000".
std::string exportNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

ExportRow exportRow(const Item& item, const std::vector<std::string>& params) {
    std::vector<std::string> skills;
    // Each skill becomes its name, a space and its percent, as in "name 15%".
    for (const auto& s : item.skills)
        skills.push_back(s.skill + " " + std::to_string(s.percent) + "%");
    const auto& damage = item.damage;
    const auto& charges = item.charges;
    // The fields go in the order of the page's header columns, which HtmlPage writes by position,
    // so moving one field here shifts every later column under the wrong header.
    ExportRow row = {
        number(item.index),
        text(item.name),
        text(item.kind.value_or("")),
        text(item.wear ? joined(*item.wear) : ""),
        text(item.properties ? joined(*item.properties) : ""),
        number(item.weight),
        number(item.price),
        number(item.levelMin),
        number(item.levelMax),
        number(item.rent),
        number(item.durability),
        text(item.weaponClass.value_or("")),
        damage ? number(damage->min) : ExportField{},
        damage ? number(damage->max) : ExportField{},
        damage ? ExportField{exportNumber(damage->avg), true} : ExportField{},
        charges ? number(charges->left) : ExportField{},
        charges ? number(charges->total) : ExportField{},
        charges ? number(charges->level) : ExportField{},
        text(charges ? charges->spell : ""),
        item.spells ? number(item.spells->level) : ExportField{},
        text(item.spells ? joined(item.spells->names) : ""),
        text(joined(skills)),
        text(item.effects ? joined(*item.effects) : ""),
        text(joined(item.resists)),
        text(joined(item.vulnerabilities)),
        text(item.artefact ? "true" : ""),
        text(item.thickness.value_or("")),
        text(joined(item.comments)),
        text(joined(item.other)),
    };
    // Each parameter adds exactly one field, so rows built with the same `params` all have the
    // same width. A parameter with no sum and no matching texts gives an empty text field.
    for (const auto& p : params) {
        // A parameter changed by a number gives its sum; "affected_by" gives its texts.
        if (auto sum = item.changeOf(p)) {
            row.push_back(number(*sum));
            continue;
        }
        std::vector<std::string> texts;
        for (const auto& c : item.changes)
            if (c.param == p) texts.push_back(c.text);
        row.push_back(text(joined(texts)));
    }
    return row;
}

} // namespace zd
