#pragma once

// The mention menu as QML draws it: one row per candidate with its section header where a
// section begins, the highlighted row, the list's height and the text of an empty menu.

#include "ui/shared/MentionSearch.h"
#include "ui/model/KeyedListModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace didid {

struct MentionRow {
    MentionCandidate candidate;
    bool firstInSection = false;
    bool highlighted = false;
    bool operator==(const MentionRow&) const = default;
};

class MentionMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The composer makes its mention menu.")
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
    Q_PROPERTY(int selected READ selected NOTIFY changed)
    Q_PROPERTY(int contentHeight READ contentHeight NOTIFY changed)
    Q_PROPERTY(int listHeight READ listHeight NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)

public:
    static constexpr int kRowHeight = 30;
    static constexpr int kHeaderHeight = 24;
    static constexpr int kMaxListHeight = 310;

    explicit MentionMenuModel(QObject* parent = nullptr);

    // `selected` is clamped to the last row (0 for none).
    void show(const std::vector<MentionCandidate>& items, int selected, bool hasFolder);

    QObject* rows() const { return rows_; }
    const std::vector<MentionRow>& items() const { return rows_->items(); }
    int selected() const { return selected_; }
    // 30 points a row and 24 a section.
    int contentHeight() const;
    int listHeight() const { return std::min(contentHeight(), kMaxListHeight); }
    QString emptyText() const;

Q_SIGNALS:
    void changed();

private:
    KeyedListModel<MentionRow>* rows_;
    int selected_ = 0;
    bool hasFolder_ = false;
};

} // namespace didid
