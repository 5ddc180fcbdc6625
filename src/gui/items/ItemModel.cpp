#include "ItemModel.h"

#include "common/Convert.h"
#include "storage/Text.h"

namespace zd::gui {

ItemModel::ItemModel(QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::make_unique<zd::ItemColumns>(m_items)) {}

void ItemModel::setItems(std::vector<zd::Item> items) {
    beginResetModel();
    m_items = std::move(items);
    m_columns = std::make_unique<zd::ItemColumns>(m_items);
    endResetModel();
}

int ItemModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

int ItemModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns->size());
}

QVariant ItemModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const zd::Item& item = m_items[static_cast<std::size_t>(index.row())];
    const std::size_t column = static_cast<std::size_t>(index.column());
    if (role == Qt::DisplayRole) return fromCp(m_columns->cell(item, column).text);
    if (role == Qt::TextAlignmentRole && m_columns->cell(item, column).kind == zd::ItemCell::Kind::Number)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= columnCount()) return {};
    return fromCp(m_columns->title(static_cast<std::size_t>(section)));
}

ItemFilter::ItemFilter(ItemModel* model, QObject* parent) : QSortFilterProxyModel(parent), m_model(model) {
    setSourceModel(model);
    // Sorted once per header click, not again on every change: 100,000 rows stay fast.
    setDynamicSortFilter(false);
}

void ItemFilter::setWords(const QString& typed) {
    m_words.clear();
    zd::splitWords(zd::NormalizeInput(toCp(typed)), m_words);
    invalidateFilter();
}

std::vector<zd::Item> ItemFilter::shownItems() const {
    std::vector<zd::Item> shown;
    shown.reserve(static_cast<std::size_t>(rowCount()));
    for (int row = 0; row < rowCount(); ++row)
        shown.push_back(m_model->items()[static_cast<std::size_t>(mapToSource(index(row, 0)).row())]);
    return shown;
}

bool ItemFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const auto& items = m_model->items();
    const zd::Item& a = items[static_cast<std::size_t>(left.row())];
    const zd::Item& b = items[static_cast<std::size_t>(right.row())];
    // A descending sort puts `a` first when lessThan(b, a): the core's descending order, whose
    // absent values stay last, is asked with the two swapped.
    const std::size_t column = static_cast<std::size_t>(left.column());
    if (sortOrder() == Qt::AscendingOrder) return m_model->columns().before(a, b, column, true);
    return m_model->columns().before(b, a, column, false);
}

bool ItemFilter::filterAcceptsRow(int row, const QModelIndex&) const {
    if (m_words.empty()) return true;
    return zd::nameHoldsWords(m_model->items()[static_cast<std::size_t>(row)], m_words);
}

} // namespace zd::gui
