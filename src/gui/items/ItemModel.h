// SPDX-License-Identifier: GPL-3.0-or-later
// The item table for the views: a model over the core's parsed items (no widget per cell) that
// sorts by the core's column order and shows the rows whose name holds the typed words. Sorting
// and narrowing work on row numbers only: 100,000 rows sort and narrow within a frame or two.
#pragma once

#include "core/items/Item.h"
#include "core/items/ItemColumns.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zd::gui {

class ItemModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ItemModel(QObject* parent = nullptr);

    void setItems(std::vector<zd::Item> items);
    // Every item loaded, in base order, shown or not.
    const std::vector<zd::Item>& items() const { return m_items; }
    const zd::ItemColumns& columns() const { return *m_columns; }

    // The words of the filter line: the name must hold each, without regard to letter case.
    void setWords(const QString& typed);
    // The item of a row shown.
    const zd::Item& itemAt(int row) const { return m_items[m_rows[static_cast<std::size_t>(row)]]; }
    // The items of the rows shown, in the order shown.
    std::vector<zd::Item> shownItems() const;

    // The next sort adds its column as a further key (Shift held at the header's click): rows
    // equal in the keys before are ordered by it; clicked again, a further key turns round.
    void addKeyOnNextSort(bool add) { m_addKey = add; }
    const std::vector<zd::ItemColumns::SortKey>& sortKeys() const { return m_keys; }

    // The item of a row shown put in place of by `item` (its record changed in the base).
    void replaceItem(int row, zd::Item item);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    // The rows shown: the sorted order, narrowed by the words.
    void narrow();

    std::vector<zd::Item> m_items;
    std::unique_ptr<zd::ItemColumns> m_columns;
    std::vector<std::uint32_t> m_order; // every item, in the order of the last sort
    std::vector<std::uint32_t> m_rows;  // the items shown, in that order
    std::vector<std::string> m_words;
    std::vector<zd::ItemColumns::SortKey> m_keys;
    bool m_addKey = false;
};

} // namespace zd::gui
