#pragma once

// The employee pages the routed area keeps made: the one shown and those shown last before
// it, at most `keep`, so going back to a chat shows its page at once, its transcript where
// it was and its composer with its own draft. Each page stands in a slot (a row) that stays
// while the page is kept; an employee not kept takes a free slot, or once all are taken
// the slot of the one shown least recently, whose page then shows the new employee as one
// page going from chat to chat does. Interface thread only.

#include "ui/model/KeyedListModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <string>
#include <vector>

namespace didid {

namespace kept_pages {

// The pages kept after `shown` is shown, most recent first: `shown` at the front (an empty
// one changes nothing), then the others in the order they were shown, `keep` at most.
std::vector<std::string> recentAfter(std::vector<std::string> recent, const std::string& shown, size_t keep);

// The employee of each slot after: a slot keeps its employee while it is in `recent`; the
// employees of `recent` in no slot take the freed slots in turn (the least recent first),
// then new slots at the end. A slot freed and not taken again is empty.
std::vector<std::string> slotsAfter(const std::vector<std::string>& slots, const std::vector<std::string>& recent);

} // namespace kept_pages

class KeptPages : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The employee whose page shows; empty while none does (the pages kept stay).
    Q_PROPERTY(QString shown READ shown WRITE setShown NOTIFY shownChanged)
    // How many pages are kept, the shown one included (1 at least).
    Q_PROPERTY(int keep READ keep WRITE setKeep NOTIFY keepChanged)
    // One row a slot, role employeeId.
    Q_PROPERTY(KeyedListBase* pages READ pages CONSTANT)

public:
    explicit KeptPages(QObject* parent = nullptr);

    QString shown() const { return shown_; }
    void setShown(const QString& id);
    int keep() const { return int(keep_); }
    void setKeep(int keep);
    KeyedListBase* pages() const { return rows_; }
    // The ids kept, most recently shown first.
    const std::vector<std::string>& recent() const { return recent_; }

Q_SIGNALS:
    void shownChanged();
    void keepChanged();

private:
    void apply();

    struct Slot {
        int slot;
        std::string employeeId;
    };
    QString shown_;
    size_t keep_ = 4;
    int nextSlot_ = 0;
    std::vector<std::string> recent_;
    KeyedListModel<Slot>* rows_;
};

} // namespace didid
