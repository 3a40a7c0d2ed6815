#pragma once

// One line about a related task as the task page's link rows draw it (status, key, title,
// the assignee while the workspace shows them), and a keyed list of such lines.

#include "core/model/Task.h"
#include "ui/model/KeyedListModel.h"

#include <QString>
#include <QVariantMap>

namespace didid {

struct CompanySnapshot;

struct TaskLink {
    QString id;
    QString key;
    QString title;
    QString status;
    QString statusLabel;
    // Empty when the task has no assignee or the snapshot does not show them.
    QString assigneeName;
    QVariantMap assigneeAvatar;

    static TaskLink of(const WorkTask& task, const CompanySnapshot& snap);
    QVariantMap toMap() const;
    bool operator==(const TaskLink&) const = default;
};

// A list of links keyed by task id, with the fields above as roles (`taskId` for the id).
KeyedListModel<TaskLink>* makeTaskLinkList(QObject* parent);

} // namespace didid
