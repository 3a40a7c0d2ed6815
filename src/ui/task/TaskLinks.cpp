/*
 * Flattens a task and its assignee into one line of Qt strings, and offers such lines as a map for
 * one link or as a keyed list model for many. The map's keys and the list's roles are the same
 * seven names, so a row reads either alike; a field added to one belongs in the other too.
 */
#include "ui/task/TaskLinks.h"

#include "core/record/Enum.h"
#include "ui/model/CompanySnapshot.h"
#include "ui/model/QtValues.h"

namespace didid {

TaskLink TaskLink::of(const WorkTask& task, const CompanySnapshot& snap) {
    // Filled by position: the order must match the members of TaskLink. The first five are all
    // QString, so two swapped ones would still compile.
    TaskLink link{qText(task.id),
                  qText(task.key),
                  qText(task.title),
                  qText(toString(task.status)),
                  qText(label(task.status)),
                  {},
                  {}};
    // No assignee and one the snapshot lacks both miss here, and the name and avatar stay empty.
    if (const Employee* e = snap.employee(task.assigneeId)) {
        link.assigneeName = qText(e->name);
        link.assigneeAvatar = avatarMap(e->avatar);
    }
    return link;
}

QVariantMap TaskLink::toMap() const {
    return {{QStringLiteral("taskId"), id},
            {QStringLiteral("taskKey"), key},
            {QStringLiteral("title"), title},
            {QStringLiteral("status"), status},
            {QStringLiteral("statusLabel"), statusLabel},
            {QStringLiteral("assigneeName"), assigneeName},
            {QStringLiteral("assigneeAvatar"), assigneeAvatar}};
}

KeyedListModel<TaskLink>* makeTaskLinkList(QObject* parent) {
    using Role = KeyedListModel<TaskLink>::Role;
    using L = TaskLink;
    return new KeyedListModel<L>(
        [](const L& l) { return l.id; },
        std::vector<Role>{
            {"taskId", [](const L& l) { return QVariant(l.id); }},
            {"taskKey", [](const L& l) { return QVariant(l.key); }},
            {"title", [](const L& l) { return QVariant(l.title); }},
            {"status", [](const L& l) { return QVariant(l.status); }},
            {"statusLabel", [](const L& l) { return QVariant(l.statusLabel); }},
            {"assigneeName", [](const L& l) { return QVariant(l.assigneeName); }},
            {"assigneeAvatar", [](const L& l) { return QVariant(l.assigneeAvatar); }},
        },
        parent);
}

} // namespace didid
