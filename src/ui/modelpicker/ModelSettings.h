#pragma once

// The one writer of an employee's model, effort and fast mode from the model picker (the
// chip's panel, its keys and the inline configurator). Each operation is decided from the
// employee's stored row inside the write that saves it, and only the fields it sets are
// written, so a status set by a turn or a second quick key press is never lost or undone.
// Nothing is written when nothing changes; a failed write is told as a toast. The rules
// are plain functions (ModelRules) so the slash commands share them. Main thread.

#include "agent/office/OrgTypes.h"
#include "core/templates/ModelCatalogue.h"
#include "ui/app/AppBound.h"
#include "ui/model/PageModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>

namespace didid {

class AppModel;

// What each operation makes of the stored row; none: nothing to write.
struct ModelRules {
    // The model's id; fast mode off when the model has none. The effort stays as stored.
    static EmployeeChange select(const Employee& stored, const ModelChoice& choice);
    // The level's name, or no effort (the agent tool's default).
    static EmployeeChange setEffort(const Employee& stored, std::optional<EffortLevel> level);
    // Switching on needs a model with fast mode; off is always possible.
    static std::optional<EmployeeChange> setFast(const Employee& stored, bool on);
    // The opposite of fast mode in effect (stored on, on a model that has it).
    static std::optional<EmployeeChange> toggleFast(const Employee& stored);
    // Default, then each level the model takes from the lowest, then default again.
    static std::optional<EmployeeChange> cycleEffort(const Employee& stored);
    // The level after the one in effect; none is the default.
    static std::optional<EffortLevel> nextEffort(const Employee& stored);
};

class ModelSettings : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString employeeId READ qEmployeeId WRITE qSetEmployeeId NOTIFY employeeIdChanged)
    // How many current models the digit keys can pick (at most nine).
    Q_PROPERTY(int currentCount READ currentCount CONSTANT)

public:
    // The application's office (none before it exists: then nothing is written).
    explicit ModelSettings(QObject* parent = nullptr);
    ModelSettings(OfficeRef office, std::string employeeId, QObject* parent = nullptr);

    const std::string& employeeId() const { return employeeId_; }
    static int currentCount();
    void setEmployeeId(std::string id);

    // A catalogue id or alias; any other text does nothing.
    Q_INVOKABLE void select(const QString& model);
    // The n-th current model (1 to 9); nothing when there is none.
    Q_INVOKABLE void selectCurrent(int n);
    // A level's name; the empty text (or any text that names no level) clears the effort.
    Q_INVOKABLE void setEffort(const QString& level);
    Q_INVOKABLE void cycleEffort();
    Q_INVOKABLE void setFast(bool on);
    Q_INVOKABLE void toggleFast();

    // Decides from the stored row inside the write; `saved` runs on this thread after a
    // write that changed the row.
    void edit(std::function<std::optional<EmployeeChange>(const Employee&)> decide, std::function<void()> saved = {});

Q_SIGNALS:
    void employeeIdChanged();
    // A write changed the employee's row.
    void saved();

private:
    QString qEmployeeId() const { return QString::fromStdString(employeeId_); }
    void qSetEmployeeId(const QString& id) { setEmployeeId(id.toStdString()); }

    std::string employeeId_;
};

} // namespace didid
