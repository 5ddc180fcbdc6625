// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/items/ItemModel.h"

#include "core/text/Text.h"
#include "gui/common/Convert.h"

#include <algorithm>
#include <numeric>

namespace zd::gui {

ItemModel::ItemModel(QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::make_unique<zd::ItemColumns>(m_items)) {}

// The columns are rebuilt over the new items, the order goes back to base order and the sort keys
// are dropped, so the next header click starts a fresh sort.
void ItemModel::setItems(std::vector<zd::Item> items) {
    beginResetModel();
    m_items = std::move(items);
    m_columns = std::make_unique<zd::ItemColumns>(m_items);
    m_order.resize(m_items.size());
    // Base order: for three items, m_order becomes 0, 1, 2.
    std::iota(m_order.begin(), m_order.end(), 0u);
    m_keys.clear();
    narrow();
    endResetModel();
}

// `row` is a shown row, mapped through m_rows to the item it shows; rows outside the shown range
// are ignored. Only that row is repainted: it is not sorted or narrowed again.
void ItemModel::replaceItem(int row, zd::Item item) {
    if (row < 0 || row >= rowCount()) return;
    m_items[m_rows[static_cast<std::size_t>(row)]] = std::move(item);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void ItemModel::setWords(const QString& typed) {
    std::vector<std::string> words = zd::nameFilterWords(toCp(typed));
    // The same words as before cause no reset, so the view keeps its selection and scroll.
    if (words == m_words) return;
    beginResetModel();
    m_words = std::move(words);
    narrow();
    endResetModel();
}

// With no words every item is shown in the sorted order; otherwise only the items whose name holds
// every word, still in that order.
void ItemModel::narrow() {
    m_rows.clear();
    if (m_words.empty()) {
        m_rows = m_order;
        return;
    }
    for (std::uint32_t i : m_order)
        if (zd::nameHoldsWords(m_items[i], m_words)) m_rows.push_back(i);
}

std::vector<zd::Item> ItemModel::shownItems() const {
    std::vector<zd::Item> shown;
    shown.reserve(m_rows.size());
    for (std::uint32_t i : m_rows)
        shown.push_back(m_items[i]);
    return shown;
}

void ItemModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount()) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are noted as item numbers before the rows move, since their row numbers
    // lose meaning once m_order changes.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> itemsBefore;
    itemsBefore.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        itemsBefore.push_back(m_rows[static_cast<std::size_t>(index.row())]);
    const std::size_t c = static_cast<std::size_t>(column);
    // A further key is added only when the flag is set and the keys are not this column alone. For
    // example, keys {A ascending} and a Shift-click on B give {A ascending, B ascending}; a second
    // Shift-click on B turns B descending.
    const bool add = m_addKey && !m_keys.empty() && !(m_keys.size() == 1 && m_keys[0].column == c);
    // The flag holds for one sort only.
    m_addKey = false;
    if (add) {
        auto key = std::find_if(m_keys.begin(), m_keys.end(), [c](const auto& k) { return k.column == c; });
        if (key != m_keys.end())
            key->ascending = !key->ascending;
        else
            m_keys.push_back({c, true});
    } else {
        m_keys = {{c, order == Qt::AscendingOrder}};
    }
    m_order = m_columns->order(m_items, m_keys);
    narrow();
    // A selected row stays selected where its item went.
    if (!before.isEmpty()) {
        // Maps each item number to its new shown row, or to -1 for an item not shown.
        std::vector<int> rowOf(m_items.size(), -1);
        for (std::size_t r = 0; r < m_rows.size(); ++r)
            rowOf[m_rows[r]] = static_cast<int>(r);
        QModelIndexList after;
        for (qsizetype k = 0; k < before.size(); ++k)
            after << index(rowOf[itemsBefore[static_cast<std::size_t>(k)]], before[k].column());
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ItemModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ItemModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns->size());
}

QVariant ItemModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const zd::Item& item = itemAt(index.row());
    const std::size_t column = static_cast<std::size_t>(index.column());
    if (role == Qt::DisplayRole) return fromCp(m_columns->cell(item, column).text);
    if (role == Qt::TextAlignmentRole && m_columns->cell(item, column).kind == zd::ItemCell::Kind::Number)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Rows are numbered from 1 in the order shown, not by their place in the base.
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= columnCount()) return {};
    return fromCp(m_columns->title(static_cast<std::size_t>(section)));
}

} // namespace zd::gui
