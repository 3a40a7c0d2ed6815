#pragma once

// A list of values as a model whose rows change in place: a view over it keeps the
// delegates of rows that stayed equal and updates the ones that changed, where a plain
// array would make the view rebuild every row on each change (a streamed text changes its
// last paragraph many times a second).

#include <QAbstractListModel>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace didid {

class VariantListModel : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(VariantList)
    // The rows; delegates read theirs as `modelData`.
    Q_PROPERTY(QVariantList values READ values WRITE setValues NOTIFY valuesChanged)
    Q_PROPERTY(int count READ count NOTIFY valuesChanged)
public:
    using QAbstractListModel::QAbstractListModel;

    const QVariantList& values() const { return values_; }
    // Rows equal by position stay; changed ones report a change; the tail is inserted or
    // removed.
    void setValues(const QVariantList& values);
    int count() const { return int(values_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void valuesChanged();

private:
    QVariantList values_;
};

} // namespace didid
