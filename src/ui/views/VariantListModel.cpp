/*
 * Compares a new list with the held one position by position, then fits the tail, so a view over
 * the model hears of changed rows and not of a reset. Rows are not matched by content: a value put
 * in front shifts the others, and the rows that now differ report a change.
 */
#include "ui/views/VariantListModel.h"

namespace didid {

void VariantListModel::setValues(const QVariantList& values) {
    const qsizetype common = std::min(values_.size(), values.size());
    bool changed = values_.size() != values.size();
    for (qsizetype i = 0; i < common; ++i) {
        if (values_[i] == values[i]) continue;
        values_[i] = values[i];
        changed = true;
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
    if (values.size() > values_.size()) {
        beginInsertRows({}, int(values_.size()), int(values.size() - 1));
        for (qsizetype i = values_.size(); i < values.size(); ++i) values_.push_back(values[i]);
        endInsertRows();
    } else if (values.size() < values_.size()) {
        // Both ends count: going from 5 rows to 3 removes rows 3 to 4.
        beginRemoveRows({}, int(values.size()), int(values_.size() - 1));
        values_.resize(values.size());
        endRemoveRows();
    }
    if (changed) Q_EMIT valuesChanged();
}

int VariantListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(values_.size()); }

QVariant VariantListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::UserRole || !index.isValid() || index.row() >= values_.size()) return {};
    return values_[index.row()];
}

QHash<int, QByteArray> VariantListModel::roleNames() const { return {{Qt::UserRole, "modelData"}}; }

} // namespace didid
