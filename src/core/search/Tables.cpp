// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/search/Tables.h"

#include "core/text/Cp1251.h"

namespace zd {

namespace {

#define ROW ZD_TABLE_ROW

// Row 0's empty key means no type filter in matchRecord, and the "limit" key picks the artefact
// search instead of a second-line match; a row's index is what itemTypeRow returns.
constexpr std::array<LiteralRow, 33> kTypes = {
    ROW("любой", ""),
    ROW("глаза", "глаза"),
    ROW("голова", "голову"),
    ROW("запястье", "запЯстье"),
    ROW("контейнер", "контейнер"),
    ROW("левая рука", "левую руку"),
    ROW("лицо", "лицо"),
    ROW("лодыжка", "лодыжку"),
    ROW("лопата", "лопата"),
    ROW("масло", "oil"),
    ROW("накидка", "накидку"),
    ROW("ноги", "ноги"),
    ROW("палец", "палец"),
    ROW("плечи", "плечи"),
    ROW("пояс", "поЯс"),
    ROW("руки", "руки"),
    ROW("лампа", "лампа"),
    ROW("сокровище", "сокровище"),
    ROW("спина", "спину"),
    ROW("таблетка", "таблетка"),
    ROW("тело", "тело"),
    ROW("трубка", "трубка"),
    ROW("ухо", "уху"),
    ROW("фляжка", "флЯжка"),
    ROW("шею", "шею"),
    ROW("штаны", "штаны"),
    ROW("щит", "щит"),
    ROW("оружие", "оружие"),
    ROW("посох", "посох"),
    ROW("жезл", "жезл"),
    ROW("свиток", "свиток"),
    ROW("зелье", "зелье"),
    ROW("лимит", "limit"),
};

#undef ROW

// A linear scan returning the first row whose display name matches exactly, so a duplicate name
// could only ever yield its earlier row.
template <std::size_t N> int rowOf(const std::array<TableRow, N>& table, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i].display == text) return static_cast<int>(i);
    return -1;
}

} // namespace

const std::array<TableRow, 33>& ItemTypeTable() {
    // A function-local static, so the views are built once on first call, and C++ guarantees that
    // initialisation runs only once across threads.
    static const auto table = tableViews(kTypes);
    return table;
}

int itemTypeRow(std::string_view text) {
    return rowOf(ItemTypeTable(), text);
}
int parameterRow(std::string_view text) {
    return rowOf(ParameterTable(), text);
}

std::string statlistChange(std::string_view statText, int row) {
    std::string out(statText);
    // A negative or too large row returns the text unchanged. For example, "a" with a valid row
    // becomes `a "key"`, and an empty field becomes just `"key"`.
    if (row < 0 || row >= static_cast<int>(ParameterTable().size())) return out;
    if (!out.empty()) out += ' ';
    out += '"';
    out += ParameterTable()[static_cast<std::size_t>(row)].key;
    out += '"';
    return out;
}

bool thicknessEnabled(std::string_view tipText) {
    // This is an exact byte comparison, so any other type text leaves thicknessMask empty.
    return tipText == W("тело").view();
}

} // namespace zd
