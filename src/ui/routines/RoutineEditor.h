#pragma once

// The routine editor sheet: its own copy of a draft, edited field by field, the live
// check of the schedule with its next run, and the save through the office. A refused
// or failed save keeps the sheet open with every edit; a save runs once at a time. Main
// thread only.

#include "ui/app/AppBound.h"
#include "ui/model/PageModel.h"
#include "ui/routines/RoutineDraft.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace didid {

class AppModel;

class RoutineEditorModel : public AppBound<PageModel> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The routines page owns its editor.")

    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    // The draft's id: the sheet is rebuilt for another draft.
    Q_PROPERTY(QString draftId READ draftId NOTIFY openChanged)
    Q_PROPERTY(QString title READ title NOTIFY openChanged)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY openChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY draftChanged)
    // The employee's id; empty for nobody.
    Q_PROPERTY(QString employeeId READ employeeId WRITE setEmployeeId NOTIFY draftChanged)
    // [{id, label}]: the workspace's employees, "Name — Title".
    Q_PROPERTY(QVariantList employees READ employees NOTIFY employeesChanged)
    // The kind's stored name ("standup" …) and [{key, label}] without follow-ups.
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY draftChanged)
    Q_PROPERTY(QVariantList kinds READ kinds CONSTANT)
    // The preset's label ("Hourly" …) and the five labels.
    Q_PROPERTY(QString preset READ preset WRITE setPreset NOTIFY draftChanged)
    Q_PROPERTY(QStringList presets READ presets CONSTANT)
    Q_PROPERTY(int hourlyMinute READ hourlyMinute WRITE setHourlyMinute NOTIFY draftChanged)
    Q_PROPERTY(int hour READ hour WRITE setHour NOTIFY draftChanged)
    Q_PROPERTY(int minute READ minute WRITE setMinute NOTIFY draftChanged)
    Q_PROPERTY(int weekday READ weekday WRITE setWeekday NOTIFY draftChanged)
    // [{value, label}] of the minute picker (":00" …) and the weekday picker (Sunday first).
    Q_PROPERTY(QVariantList minuteOptions READ minuteOptions CONSTANT)
    Q_PROPERTY(QVariantList weekdayOptions READ weekdayOptions CONSTANT)
    Q_PROPERTY(QString customCron READ customCron WRITE setCustomCron NOTIFY draftChanged)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY draftChanged)
    Q_PROPERTY(bool createsTask READ createsTask WRITE setCreatesTask NOTIFY draftChanged)
    Q_PROPERTY(QString taskTitle READ taskTitle WRITE setTaskTitle NOTIFY draftChanged)
    // "once" or "skip".
    Q_PROPERTY(QString catchUp READ catchUp WRITE setCatchUp NOTIFY draftChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY draftChanged)
    // The draft differs from the one the sheet opened with.
    Q_PROPERTY(bool edited READ edited NOTIFY draftChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    // The preview row: whether the schedule parses, its text, its reading and its next run.
    Q_PROPERTY(bool previewValid READ previewValid NOTIFY draftChanged)
    Q_PROPERTY(QString previewCron READ previewCron NOTIFY draftChanged)
    Q_PROPERTY(QString previewDescription READ previewDescription NOTIFY draftChanged)
    Q_PROPERTY(QString previewNext READ previewNext NOTIFY draftChanged)

public:
    RoutineEditorModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);

    bool isOpen() const { return draft_.has_value(); }
    const std::optional<RoutineDraft>& draft() const { return draft_; }
    void open(RoutineDraft draft);
    Q_INVOKABLE void close();
    // Stores the draft when it is valid and a workspace is open; closes once stored.
    Q_INVOKABLE void save();

    QString draftId() const;
    QString title() const;
    QString primaryLabel() const;
    QString name() const;
    void setName(const QString& v);
    QString employeeId() const;
    void setEmployeeId(const QString& v);
    QVariantList employees() const;
    QString kind() const;
    void setKind(const QString& v);
    static QVariantList kinds();
    QString preset() const;
    void setPreset(const QString& v);
    static QStringList presets();
    int hourlyMinute() const;
    void setHourlyMinute(int v);
    int hour() const;
    void setHour(int v);
    int minute() const;
    void setMinute(int v);
    int weekday() const;
    void setWeekday(int v);
    static QVariantList minuteOptions();
    static QVariantList weekdayOptions();
    QString customCron() const;
    void setCustomCron(const QString& v);
    QString prompt() const;
    void setPrompt(const QString& v);
    bool createsTask() const;
    void setCreatesTask(bool v);
    QString taskTitle() const;
    void setTaskTitle(const QString& v);
    QString catchUp() const;
    void setCatchUp(const QString& v);
    bool valid() const { return draft_ && draft_->isValid(); }
    bool edited() const { return draft_ && *draft_ != opened_; }
    bool saving() const { return saving_; }
    bool previewValid() const;
    QString previewCron() const;
    QString previewDescription() const;
    QString previewNext() const;

Q_SIGNALS:
    void openChanged();
    void draftChanged();
    void employeesChanged();
    void savingChanged();

private:
    template <class F> void change(F&& f);
    SchedulePreview preview() const;

    std::optional<RoutineDraft> draft_;
    RoutineDraft opened_;
    bool saving_ = false;
};

} // namespace didid
