/*
 * Gives QML one row as a map built from whatever roles the list declares, and makes keyed lists
 * whose rows are already maps.
 */
#include "ui/model/KeyedListModel.h"

namespace didid {

QVariantMap KeyedListBase::get(int row) const {
    QVariantMap out;
    if (row < 0 || row >= rowCount()) return out;
    auto at = index(row);
    auto names = roleNames();
    for (auto it = names.begin(); it != names.end(); ++it)
        out.insert(QString::fromUtf8(it.value()), data(at, it.key()));
    return out;
}

KeyedListModel<QVariantMap>* keyedMapList(const QString& keyName, const QList<QByteArray>& roleNames,
                                          QObject* parent) {
    std::vector<KeyedListModel<QVariantMap>::Role> roles;
    for (const auto& name : roleNames) {
        auto key = QString::fromUtf8(name);
        // `key` is captured by value because the reader outlives this loop inside the model. A row
        // without that entry gives an invalid QVariant.
        roles.push_back({name, [key](const QVariantMap& row) { return row.value(key); }});
    }
    // A row lacking `keyName` gets the empty string as its key.
    return new KeyedListModel<QVariantMap>([keyName](const QVariantMap& row) { return row.value(keyName).toString(); },
                                           std::move(roles), parent);
}

} // namespace didid
