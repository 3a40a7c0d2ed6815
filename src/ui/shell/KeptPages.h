#pragma once

// The employee pages the routed area keeps made: the one shown and those shown last before
// it, at most `keep`, so going back to a chat shows its page at once, its transcript where
// it was and its composer with its own draft; and one more, the spare: the page of the
// employee the pointer rests on (`prepared`), made ahead so the press that follows shows a
// page already made, or else the one last let go. Each page stands in a slot (a row) that
// stays while the page is kept; an employee not kept takes the spare's slot, or the slot of
// the one shown least recently, whose page then shows the new employee as one page going
// from chat to chat does. Interface thread only.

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

// The employee of each slot after: a slot keeps its employee while it is in `members`; the
// members in no slot take in turn (the last of `members` first) the slots of employees no
// longer members, in slot order, then new slots at the end. A slot no member takes keeps
// its employee while there are at most `capacity` slots, and is empty past that (the last
// ones first): a page let go is not undone in the press that shows another.
std::vector<std::string> slotsAfter(const std::vector<std::string>& slots, const std::vector<std::string>& members,
                                    size_t capacity);

} // namespace kept_pages

class KeptPages : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The employee whose page shows; empty while none does (the pages kept stay).
    Q_PROPERTY(QString shown READ shown WRITE setShown NOTIFY shownChanged)
    // How many pages are kept, the shown one included (1 at least).
    Q_PROPERTY(int keep READ keep WRITE setKeep NOTIFY keepChanged)
    // The employee whose page is made ahead, hidden, in the spare slot; empty: none.
    Q_PROPERTY(QString prepared READ prepared WRITE setPrepared NOTIFY preparedChanged)
    // One row a slot, role employeeId.
    Q_PROPERTY(KeyedListBase* pages READ pages CONSTANT)

public:
    explicit KeptPages(QObject* parent = nullptr);

    QString shown() const { return shown_; }
    void setShown(const QString& id);
    int keep() const { return int(keep_); }
    void setKeep(int keep);
    QString prepared() const { return prepared_; }
    void setPrepared(const QString& id);
    KeyedListBase* pages() const { return rows_; }
    // The ids kept, most recently shown first.
    const std::vector<std::string>& recent() const { return recent_; }

Q_SIGNALS:
    void shownChanged();
    void keepChanged();
    void preparedChanged();

private:
    void apply();

    struct Slot {
        int slot;
        std::string employeeId;
    };
    QString shown_;
    QString prepared_;
    size_t keep_ = 4;
    int nextSlot_ = 0;
    std::vector<std::string> recent_;
    KeyedListModel<Slot>* rows_;
};

} // namespace didid
