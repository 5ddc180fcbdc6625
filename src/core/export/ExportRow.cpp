// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export/ExportRow.h"

#include "core/text/Cp1251.h"

#include <cstdio>

namespace zd {

// Builds a new string through appendJsonString, for callers that have no buffer of their own to
// append to.
std::string jsonString(std::string_view cp1251, bool inScript) {
    std::string out;
    appendJsonString(out, cp1251, inScript);
    return out;
}

void appendJsonString(std::string& out, std::string_view cp1251, bool inScript) {
    // The bytes that are escaped are ASCII, the same in both encodings: the runs between them are
    // converted as they stand.
    out += '"';
    // from marks where the run not yet copied begins: each escaped byte first flushes the run
    // before it, so the Windows-1251 conversion is called once per run, not once per byte.
    std::size_t from = 0;
    for (std::size_t i = 0; i < cp1251.size(); ++i) {
        const char c = cp1251[i];
        const auto b = static_cast<unsigned char>(c);
        const bool quoted = c == '"' || c == '\\';
        // A byte stays in its run unless it is a quote, a backslash, a control byte below 0x20,
        // or, with inScript, one of "<", ">", "&"; bytes from 0x80 up are letters and go through
        // the conversion with their run.
        if (!quoted && b >= 0x20 && !(inScript && (c == '<' || c == '>' || c == '&'))) continue;
        appendCp1251AsUtf8(out, cp1251.substr(from, i - from));
        if (quoted) {
            out += '\\';
            out += c;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", b);
            out += buf;
        }
        from = i + 1;
    }
    // The run after the last escaped byte, or the whole text when none was escaped; an empty text
    // gives "".
    appendCp1251AsUtf8(out, cp1251.substr(from));
    out += '"';
}

std::string exportNumber(double v) {
    char buf[32];
    // Ten significant digits in %g form: 2.5 gives "2.5", 1.0/3 gives "0.3333333333", 12345678901
    // gives "1.23456789e+10".
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

namespace {

// The list's items joined with "; ", into `out`.
void joinInto(std::string& out, const std::vector<std::string>& list) {
    // out is a field reused from an earlier row, so it is cleared first; an empty list leaves it
    // empty.
    out.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += "; ";
        out += list[i];
    }
}

void setText(ExportField& f, std::string_view s) {
    f.text.assign(s);
    f.number = false;
}

template <class T> void setNumber(ExportField& f, const std::optional<T>& v) {
    f.text.clear();
    // An absent value leaves an empty, non-number field, which the exports write as a blank, not
    // as 0.
    f.number = v.has_value();
    if (v) f.text = std::to_string(*v);
}

void setNumber(ExportField& f, std::int64_t v) {
    f.text = std::to_string(v);
    f.number = true;
}

void setAbsent(ExportField& f) {
    f.text.clear();
    f.number = false;
}

} // namespace

ExportRow exportRow(const Item& item, const std::vector<std::string>& params) {
    ExportRow row;
    exportRow(item, params, row);
    return row;
}

void exportRow(const Item& item, const std::vector<std::string>& params, ExportRow& row) {
    // The fields of the last row are written over: their strings keep their room.
    row.resize(kExportColumns.size() + params.size());
    std::size_t k = 0;
    // Hands out the fields in kExportColumns order: each branch below must take exactly as many
    // fields as the columns it stands for, or every later column shifts.
    auto next = [&]() -> ExportField& { return row[k++]; };
    setNumber(next(), static_cast<std::int64_t>(item.index));
    setText(next(), item.name);
    setText(next(), item.kind ? std::string_view(*item.kind) : std::string_view());
    if (item.wear) {
        joinInto(next().text, *item.wear);
        // joinInto writes only the text, so the number flag left by the previous row is reset
        // here.
        row[k - 1].number = false;
    } else {
        setAbsent(next());
    }
    if (item.properties) {
        joinInto(next().text, *item.properties);
        row[k - 1].number = false;
    } else {
        setAbsent(next());
    }
    setNumber(next(), item.weight);
    setNumber(next(), item.price);
    setNumber(next(), item.levelMin);
    setNumber(next(), item.levelMax);
    setNumber(next(), item.rent);
    setNumber(next(), item.durability);
    setText(next(), item.weaponClass ? std::string_view(*item.weaponClass) : std::string_view());
    const auto& damage = item.damage;
    if (damage) {
        setNumber(next(), damage->min);
        setNumber(next(), damage->max);
        ExportField& avg = next();
        // The average is a double, so it goes through exportNumber rather than std::to_string.
        avg.text = exportNumber(damage->avg);
        avg.number = true;
    } else {
        setAbsent(next());
        setAbsent(next());
        setAbsent(next());
    }
    const auto& charges = item.charges;
    if (charges) {
        setNumber(next(), charges->left);
        setNumber(next(), charges->total);
        setNumber(next(), charges->level);
        setText(next(), charges->spell);
    } else {
        // The four fields charges_left, charges_total, charges_level and charges_spell.
        for (int i = 0; i < 4; ++i)
            setAbsent(next());
    }
    if (item.spells) {
        setNumber(next(), item.spells->level);
        joinInto(next().text, item.spells->names);
        row[k - 1].number = false;
    } else {
        setAbsent(next());
        setAbsent(next());
    }
    {
        ExportField& skills = next();
        skills.text.clear();
        skills.number = false;
        // Skills are a plain list, so an item without any gives an empty field; skills {"a", 30}
        // and {"b", 5} give "a 30%; b 5%".
        for (std::size_t i = 0; i < item.skills.size(); ++i) {
            if (i) skills.text += "; ";
            skills.text += item.skills[i].skill + " " + std::to_string(item.skills[i].percent) + "%";
        }
    }
    if (item.effects) {
        joinInto(next().text, *item.effects);
        row[k - 1].number = false;
    } else {
        setAbsent(next());
    }
    for (const auto* list : {&item.resists, &item.vulnerabilities}) {
        joinInto(next().text, *list);
        row[k - 1].number = false;
    }
    // "true" or empty, as the page's test of kArtefactColumn expects.
    setText(next(), item.artefact ? std::string_view("true") : std::string_view());
    setText(next(), item.thickness ? std::string_view(*item.thickness) : std::string_view());
    for (const auto* list : {&item.comments, &item.other}) {
        joinInto(next().text, *list);
        row[k - 1].number = false;
    }
    // A parameter changed by a number gives its sum; one changed only by texts ("affected_by")
    // gives its texts. Each change finds its column once.
    const std::size_t first = k;
    for (std::size_t p = 0; p < params.size(); ++p)
        setAbsent(row[first + p]);
    // Scratch kept per thread keeps its room between rows, and exports running on two threads do
    // not share it.
    static thread_local std::vector<std::int64_t> sums;
    static thread_local std::vector<unsigned char> state; // 0 nothing, 1 a number, 2 texts only
    sums.assign(params.size(), 0);
    state.assign(params.size(), 0);
    for (const auto& c : item.changes) {
        std::size_t p = 0;
        // A linear search per change, so the work is changes times parameters for each item; a
        // change of a parameter not in params is skipped.
        while (p < params.size() && params[p] != c.param)
            ++p;
        if (p == params.size()) continue;
        if (c.value) {
            // Two changes of one parameter, +2 and -5, give -3.
            sums[p] = addSaturated(sums[p], *c.value);
            state[p] = 1;
        } else if (state[p] != 1) {
            ExportField& f = row[first + p];
            if (state[p] == 2) f.text += "; ";
            f.text += c.text;
            state[p] = 2;
        }
    }
    // A parameter that no change names keeps the empty field set at the start.
    for (std::size_t p = 0; p < params.size(); ++p)
        if (state[p] == 1) setNumber(row[first + p], sums[p]);
}

} // namespace zd
