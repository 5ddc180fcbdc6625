// The item table for the views: a model over the core's parsed items (no widget per cell), and a
// proxy that sorts by the core's column order and keeps the rows whose name holds typed words.
#pragma once

#include "items/Item.h"
#include "items/ItemColumns.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <memory>
#include <string>
#include <vector>

namespace zd::gui {

class ItemModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ItemModel(QObject* parent = nullptr);

    void setItems(std::vector<zd::Item> items);
    const std::vector<zd::Item>& items() const { return m_items; }
    const zd::ItemColumns& columns() const { return *m_columns; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<zd::Item> m_items;
    std::unique_ptr<zd::ItemColumns> m_columns;
};

class ItemFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ItemFilter(ItemModel* model, QObject* parent = nullptr);
    // The words of the filter line, normalised as the keyword field's.
    void setWords(const QString& typed);
    // The items of the rows shown, in the order shown.
    std::vector<zd::Item> shownItems() const;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    ItemModel* m_model;
    std::vector<std::string> m_words;
};

} // namespace zd::gui
