/*
 * Keeps the sub-agent rows of one employee in step with the app model's live state. A new employee
 * id or a relevant live change leads to read(), which builds the whole list again and signals only
 * when it differs from the last one.
 */
#include "ui/employee/LiveSubagents.h"

#include "ui/app/AppModel.h"
#include "ui/app/LiveState.h"
#include "ui/model/QtValues.h"

#include <QVariantMap>

namespace didid {

LiveSubagents::LiveSubagents(QObject* parent) : AppBound(nullptr, parent) {}

LiveSubagents::LiveSubagents(AppModel* model, QObject* parent) : AppBound(model, parent) { start(); }

void LiveSubagents::start() {
    if (!model_) return;
    connect(&model_->liveState(), &LiveState::liveChanged, this, [this](unsigned fields) {
        if (fields & (LiveActivity::fSubagents | LiveActivity::fSessionOwner)) read();
    });
}

void LiveSubagents::setEmployeeId(const QString& id) {
    if (id == employeeId_) return;
    employeeId_ = id;
    Q_EMIT employeeIdChanged();
    read();
}

void LiveSubagents::read() {
    QVariantList rows;
    // Without a model or an employee the list comes out empty, which also clears the rows of the
    // employee shown before.
    if (model_ && !employeeId_.isEmpty())
        for (const auto& e : model_->liveState().live().subagentsOf(employeeId_.toStdString()))
            rows.push_back(QVariantMap{
                {"taskId", qText(e.taskId)},
                {"description", qText(e.description)},
                {"summary", qText(e.summary.value_or(""))},
            });
    if (rows == agents_) return;
    agents_ = std::move(rows);
    Q_EMIT agentsChanged();
}

} // namespace didid
