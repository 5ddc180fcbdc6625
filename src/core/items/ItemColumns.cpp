#include "ItemColumns.h"

#include "ItemTable.h"
#include "storage/Cp1251.h"
#include "storage/Text.h"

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

std::optional<double> asDouble(const std::optional<std::int64_t>& v) {
    return v ? std::optional<double>(static_cast<double>(*v)) : std::nullopt;
}

} // namespace

ItemColumns::ItemColumns(const std::vector<Item>& items) {
    m_titles = {W("Название").str(),     W("Тип").str(),          W("Надевается").str(), W("Уровень").str(),
                W("Вес").str(),          W("Цена").str(),         W("Рента").str(),      W("Прочность").str(),
                W("Класс оружия").str(), W("Средний урон").str(), W("Свойства").str(),   W("Эффекты").str(),
                W("Артефакт").str(),     W("Примечание").str()};
    m_params = changedParameters(items);
    m_titles.insert(m_titles.end(), m_params.begin(), m_params.end());
}

ItemCell ItemColumns::cell(const Item& item, std::size_t column) const {
    switch (column) {
    case kName:
        return text(item.name);
    case kKind:
        return text(item.kind.value_or(""));
    case kWear:
        return text(item.wear ? joined(*item.wear, ", ") : "");
    case kLevel: {
        // A range sorts by its lowest level and shows both.
        ItemCell c = number(asDouble(item.levelMin));
        if (c.kind == ItemCell::Kind::Number && item.levelMax && item.levelMax != item.levelMin)
            c.text += "-" + std::to_string(*item.levelMax);
        return c;
    }
    case kWeight:
        return number(asDouble(item.weight));
    case kPrice:
        return number(asDouble(item.price));
    case kRent:
        return number(asDouble(item.rent));
    case kDurability:
        return number(asDouble(item.durability));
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
    const std::string& param = m_params[column - kFixedCount];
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

bool nameHoldsWords(const Item& item, const std::vector<std::string>& words) {
    const std::string name = NormalizeInput(item.name);
    for (const auto& w : words)
        if (!contains(name, w)) return false;
    return true;
}

} // namespace zd
