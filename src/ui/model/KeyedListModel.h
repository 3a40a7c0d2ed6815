#pragma once

// A list model over items that each have a key. setItems() compares the new list with the
// shown one by key and says only what differs (rows removed, inserted, moved, and the roles
// that changed), never a reset: a view keeps its scroll position, its delegates and their
// state while the office changes underneath. Main thread only.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QVariant>
#include <QVariantMap>

#include <concepts>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace didid {

// The part QML reads of every keyed list: the row count and one row as a map.
class KeyedListBase : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;
    int count() const { return rowCount(); }
    // The row's roles by name (empty outside the list).
    Q_INVOKABLE QVariantMap get(int row) const;

Q_SIGNALS:
    void countChanged();
};

template <class T> class KeyedListModel final : public KeyedListBase {
public:
    using KeyOf = std::function<QString(const T&)>;
    struct Role {
        QByteArray name;
        std::function<QVariant(const T&)> value;
    };

    KeyedListModel(KeyOf key, std::vector<Role> roles, QObject* parent = nullptr)
        : KeyedListBase(parent), key_(std::move(key)), roles_(std::move(roles)) {}

    const std::vector<T>& items() const { return items_; }

    // Shows the items last first (items() keeps their order): for a view laid out from
    // its bottom, whose first row is the list's last item. Set before the first items.
    void setReversed(bool reversed) { reversed_ = reversed; }
    bool reversed() const { return reversed_; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(items_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        auto r = index.row();
        auto i = role - Qt::UserRole - 1;
        if (!index.isValid() || r < 0 || r >= rowCount() || i < 0 || i >= static_cast<int>(roles_.size()))
            return {};
        return roles_[static_cast<size_t>(i)].value(items_[static_cast<size_t>(shown(r))]);
    }

    QHash<int, QByteArray> roleNames() const override {
        QHash<int, QByteArray> out;
        for (size_t i = 0; i < roles_.size(); ++i)
            out.insert(Qt::UserRole + 1 + static_cast<int>(i), roles_[i].name);
        return out;
    }

    // Shows `next`. Rows whose key left go first, then each row of `next` in turn is found
    // among the rest (moved up when it stands further down) or inserted; what is left
    // at the end (a key given twice before) goes. A kept row whose roles differ is
    // reported changed with those roles.
    void setItems(std::vector<T> next) {
        auto before = items_.size();
        std::vector<QString> nextKeys;
        nextKeys.reserve(next.size());
        QSet<QString> wanted;
        wanted.reserve(static_cast<qsizetype>(next.size()));
        for (const auto& item : next) {
            nextKeys.push_back(key_(item));
            wanted.insert(nextKeys.back());
        }
        for (size_t end = items_.size(); end > 0;) {
            if (wanted.contains(keys_[end - 1])) {
                --end;
                continue;
            }
            size_t first = end - 1;
            while (first > 0 && !wanted.contains(keys_[first - 1]))
                --first;
            removeRange(first, end);
            end = first;
        }
        for (size_t i = 0; i < next.size(); ++i) {
            auto at = find(nextKeys[i], i);
            if (at == items_.size()) {
                size_t last = i + 1;
                while (last < next.size() && find(nextKeys[last], i) == items_.size())
                    ++last;
                if (reversed_) {
                    int at = static_cast<int>(items_.size() - i);
                    beginInsertRows({}, at, at + static_cast<int>(last - i) - 1);
                } else {
                    beginInsertRows({}, static_cast<int>(i), static_cast<int>(last - 1));
                }
                const auto from = static_cast<std::ptrdiff_t>(i), to = static_cast<std::ptrdiff_t>(last);
                items_.insert(items_.begin() + from, std::make_move_iterator(next.begin() + from),
                              std::make_move_iterator(next.begin() + to));
                keys_.insert(keys_.begin() + from, nextKeys.begin() + from, nextKeys.begin() + to);
                endInsertRows();
                i = last - 1;
                continue;
            }
            if (at != i) {
                // Shown last first, the row moves down: before the row after its place.
                if (reversed_)
                    beginMoveRows({}, shown(static_cast<int>(at)), shown(static_cast<int>(at)), {},
                                  shown(static_cast<int>(i)) + 1);
                else
                    beginMoveRows({}, static_cast<int>(at), static_cast<int>(at), {}, static_cast<int>(i));
                auto moved = std::move(items_[at]);
                items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
                items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), std::move(moved));
                auto movedKey = std::move(keys_[at]);
                keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(at));
                keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(i), std::move(movedKey));
                endMoveRows();
            }
            update(i, std::move(next[i]));
        }
        if (items_.size() > next.size()) removeRange(next.size(), items_.size());
        if (items_.size() != before) Q_EMIT countChanged();
    }

    // Replaces the item of `key` in place, reporting only the roles that differ; false (and
    // nothing changes) when no row has that key. For a change known to touch a few rows,
    // without building and comparing the whole list.
    bool updateItem(const QString& key, T value) {
        auto at = find(key, 0);
        if (at == items_.size()) return false;
        update(at, std::move(value));
        return true;
    }

    // The item of `key`, or null.
    const T* item(const QString& key) const {
        auto at = find(key, 0);
        return at == items_.size() ? nullptr : &items_[at];
    }

    // Each role's value follows from its item alone: a kept item equal to the new one
    // (==) is left as it is without reading its roles, which is most of an update of a
    // long list where little changed.
    void setRolesFollowItems(bool on)
        requires std::equality_comparable<T>
    {
        rolesFollowItems_ = on;
    }

private:
    size_t find(const QString& key, size_t from) const {
        for (size_t j = from; j < keys_.size(); ++j)
            if (keys_[j] == key) return j;
        return items_.size();
    }

    void removeRange(size_t first, size_t end) {
        if (reversed_)
            beginRemoveRows({}, shown(static_cast<int>(end - 1)), shown(static_cast<int>(first)));
        else
            beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end - 1));
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(first), items_.begin() + static_cast<std::ptrdiff_t>(end));
        keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(first), keys_.begin() + static_cast<std::ptrdiff_t>(end));
        endRemoveRows();
    }

    void update(size_t row, T value) {
        if constexpr (std::equality_comparable<T>)
            if (rolesFollowItems_ && items_[row] == value) return;
        QList<int> changed;
        for (size_t r = 0; r < roles_.size(); ++r)
            if (roles_[r].value(items_[row]) != roles_[r].value(value)) changed.push_back(Qt::UserRole + 1 + static_cast<int>(r));
        items_[row] = std::move(value);
        if (changed.isEmpty()) return;
        auto at = index(shown(static_cast<int>(row)));
        Q_EMIT dataChanged(at, at, changed);
    }

    // The shown row of an item and the item of a shown row (the same mapping both ways).
    int shown(int row) const { return reversed_ ? static_cast<int>(items_.size()) - 1 - row : row; }

    KeyOf key_;
    std::vector<Role> roles_;
    std::vector<T> items_;
    // The key of each item, in the same order.
    std::vector<QString> keys_;
    bool reversed_ = false;
    bool rolesFollowItems_ = false;
};

// Rows that are maps: each named role reads the map's entry of that name; the key is the
// entry `keyName`.
KeyedListModel<QVariantMap>* keyedMapList(const QString& keyName, const QList<QByteArray>& roleNames,
                                          QObject* parent = nullptr);

} // namespace didid
